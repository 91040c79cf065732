# make          builds the program as build/quendril
# make demo     lays out a sample BBS under build/demo and runs the program in it
# make test     builds the tests with the sanitizers and runs them
# make install  installs the programs, manual pages and documents under PREFIX
#               (default /usr/local), below DESTDIR when that is set
# make package  writes the Debian package build/quendril_<version>_amd64.deb
# make bench    measures the release program against cat on large user files
# make fuzz     fuzzes the scan, ranking and bulletin for FUZZ_SECONDS (default 600)

SHELL := /bin/bash
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600

WINDOWS_BUILD := build-windows
VERSION := $(shell sed -n 's/^project[(]quendril VERSION \([0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
WINDOWS_ZIP := $(WINDOWS_BUILD)/quendril-$(VERSION)-windows-x86_64.zip

WINDOWS_TEST_BUILD := build-windows-test

.PHONY: all demo test install package test-deps windows windows-deps windows-tests fuzz bench clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	rm -rf $(BUILD)/demo
	$(BUILD)/mkbbs demo/sample.bbs $(BUILD)/demo
	@cd $(BUILD)/demo && ../quendril; status=$$?; sleep 1; \
	  ../quendril-view BULLETIN/QUENDRIL.ASC; echo; \
	  echo "quendril ended with exit status $$status; above is the bulletin it wrote,"; \
	  echo "$(BUILD)/demo/BULLETIN/QUENDRIL.ASC, as the BBS shows it to callers."

# make windows: the Windows programs, cross-built with MinGW-w64 (installed
# when missing and run as root), and a zip of them with the documents.
windows-deps:
	@if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++-mingw-w64-x86-64-posix >/dev/null; \
	  else \
	    echo "make windows needs MinGW-w64: sudo apt-get install g++-mingw-w64-x86-64-posix"; exit 1; \
	  fi; \
	fi

windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target quendril quendril-view quendril-faulty
	rm -rf $(WINDOWS_BUILD)/zip && mkdir -p $(WINDOWS_BUILD)/zip
	cp $(WINDOWS_BUILD)/quendril.exe $(WINDOWS_BUILD)/quendril-view.exe README.md LICENSE $(WINDOWS_BUILD)/zip/
	rm -f $(WINDOWS_ZIP)
	cd $(WINDOWS_BUILD)/zip && cmake -E tar cf ../$(notdir $(WINDOWS_ZIP)) --format=zip \
	  quendril.exe quendril-view.exe README.md LICENSE
	@echo "$(WINDOWS_ZIP)"

# The unit tests cross-built too, from Debian's GoogleTest sources, for make
# test to run under Wine. Debug, where GCC 12 raises no false warnings in its
# own headers.
windows-tests: windows-deps
	cmake -S . -B $(WINDOWS_TEST_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_TEST_BUILD) -j $(JOBS) --target unit_tests

# The screen tests read the program's screen through libvterm. As root (CI) the
# package is installed when it is missing; anyone else is told which to install.
# Wine runs the Windows programs' tests; without it they are skipped.
test-deps:
	@if [ ! -f /usr/include/vterm.h ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvterm-dev; \
	  else \
	    echo "The tests need libvterm: sudo apt-get install libvterm-dev"; exit 1; \
	  fi; \
	fi
	@if ! command -v wine >/dev/null; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wine64 >/dev/null; \
	  else \
	    echo "Without Wine (sudo apt-get install wine64) the Windows programs' tests are skipped"; \
	  fi; \
	fi

# Every submission is fuzzed for a minute before the tests run; the Windows
# programs are built and tested under Wine too.
test: test-deps windows windows-tests
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_SANITIZE=ON \
	  -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=60
	@if command -v wine >/dev/null; then \
	  mkdir -p $(TEST_BUILD)/wine && WINEPREFIX=$(abspath $(TEST_BUILD))/wine WINEDEBUG=-all \
	    wineboot -i >/dev/null 2>&1 || true; \
	fi
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer comes with clang; the corpus grows in the build tree from the
# committed seeds (tools/make_fuzz_seeds.sh writes them).
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDRIL_FUZZ=ON \
	  -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target run_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/tests/fuzz/run_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=40000 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/fuzz/seeds 2>&1 | \
	  grep -E "^(#[0-9]+ +DONE|Done|stat::number_of_executed_units|==|SUMMARY|broken)" ; \
	  exit $${PIPESTATUS[0]}

bench: all
	$(BUILD)/bench $(BUILD)/quendril $(BUILD)/floor $(BUILD)/bench-boards

install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: all
	cd $(BUILD) && (cpack >/dev/null 2>&1 || cpack) && ls quendril_*.deb

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(WINDOWS_TEST_BUILD)
