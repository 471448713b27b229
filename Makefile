# The two everyday commands: `make run` starts the reader on the bundled demo magazine,
# `make test` builds the debug (sanitized) preset and runs every test.
# `make run MODE=103` starts it in mode 103h (800x600); ARGS passes the reader's options.
.PHONY: run test release debug deps fuzz bench clean

ARGS ?=
MODE ?=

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
	build/release/src/host/marziplex -C build/release/demo $(ARGS) $(if $(MODE),'$$$(MODE)')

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
