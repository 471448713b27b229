# The two everyday commands: `make run` starts the reader on the bundled demo magazine,
# `make test` builds the debug (sanitized) preset and runs every test.
# `make run MODE=103` starts it in mode 103h (800x600); ARGS passes the reader's options.
.PHONY: run test release debug deps fuzz bench web clean install deb

ARGS ?=
MODE ?=
PREFIX ?= /usr/local

deps:
	@scripts/install-deps

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

debug: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug

# `make run` builds only what it runs: the reader and the demo magazine, no tests.
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target marziplex demo
	build/release/src/host/marziplex -C build/release/demo $(ARGS) $(if $(MODE),'$$$(MODE)')

test: debug
	ctest --preset debug

# `make install PREFIX=~/.local` installs the reader, mrz, the demo magazine, the manual pages,
# the desktop entry and its icons; `make deb` builds build/release/marziplex_VERSION_ARCH.deb.
install: release
	cmake --install build/release --prefix $(PREFIX)

deb: release
	cd build/release && cpack -G DEB
	tests/install/deb_check.sh build/release/marziplex_*.deb

# The reader in a web page: build/web/site holds the page, the reader and the demo magazine,
# ready for any static web server.
web: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target mrz demo make_text_font
	cmake --preset web -DMARZIPLEX_MAKE_TEXT_FONT=$(CURDIR)/build/release/tools/text_font/make_text_font >/dev/null
	cmake --build --preset web
	build/release/tools/mrz/mrz site build/release/demo -o build/web/site \
	  --reader build/web/reader/src/host/web

bench: release
	scripts/bench

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	scripts/fuzz-smoke

clean:
	rm -rf build
