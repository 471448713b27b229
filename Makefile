# The two everyday commands: `make run` starts the reader on the bundled demo magazine,
# `make test` builds the debug (sanitized) preset and runs every test.
.PHONY: run test release debug deps fuzz bench clean

ARGS ?=

deps:
	@scripts/install-deps

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

debug: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug

run: release
	cmake --build --preset release --target demo
	build/release/src/host/marziplex -C build/release/demo $(ARGS)

test: debug
	ctest --preset debug

bench: release
	scripts/bench

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	scripts/fuzz-smoke

clean:
	rm -rf build
