# make          builds the program as build/quendril
# make demo     lays out a sample BBS under build/demo and runs the program in it
# make test     builds the tests with the sanitizers and runs them
# make install  installs the programs, manual pages, nightly units and documents
#               under PREFIX (default /usr/local), below DESTDIR when that is set
# make uninstall removes them again (the same PREFIX and DESTDIR)
# make package  writes the Debian package build/quendril_<version>_<arch>.deb;
#               MAINTAINER="Name <address>" names who answers for it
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

.PHONY: all demo test install uninstall package test-deps windows windows-deps windows-tests fuzz bench clean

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

# Installs the Debian packages named in $(1) that are missing, as root; for
# anyone else it says which to install and fails. Another apt or
# unattended-upgrades holding the package manager's lock is waited for.
define apt_install
missing=$$(for package in $(1); do \
  dpkg-query -W -f='$${Status}\n' $$package 2>/dev/null | grep -q ' installed$$' || echo $$package; \
done); \
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" != 0 ]; then echo "$(2) needs: sudo apt-get install" $$missing; exit 1; fi; \
  echo "$(2): installing" $$missing; \
  for try in $$(seq 120); do \
    out=$$(apt-get update -qq 2>&1) && break; \
    grep -q 'Could not get lock' <<<"$$out" || { echo "$$out"; exit 1; }; \
    [ $$try != 1 ] || echo "$(2): waiting for another apt-get to finish"; sleep 5; \
  done; \
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing >/dev/null; \
fi
endef

# make windows: the Windows programs, cross-built with MinGW-w64 (installed
# when missing and run as root), and a zip of them with the documents as a
# Windows user reads them: stripped programs, text files with CR LF line ends,
# the manual pages rendered as text.
windows-deps:
	@$(call apt_install,g++-mingw-w64-x86-64-posix groff-base,make windows)

windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target quendril quendril-view quendril-faulty
	rm -rf $(WINDOWS_BUILD)/zip && mkdir -p $(WINDOWS_BUILD)/zip
	set -o pipefail; strip=$$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' $(WINDOWS_BUILD)/CMakeCache.txt) && \
	for program in quendril quendril-view; do \
	  "$$strip" -o $(WINDOWS_BUILD)/zip/$$program.exe $(WINDOWS_BUILD)/$$program.exe || exit 1; \
	  groff -man -Tascii -P-c -P-b -P-u $(WINDOWS_BUILD)/man/$$program.1 | \
	    sed 's/$$/\r/' > $(WINDOWS_BUILD)/zip/$$program.txt || exit 1; \
	done
	sed 's/$$/\r/' README.md > $(WINDOWS_BUILD)/zip/README.txt
	sed 's/$$/\r/' LICENSE > $(WINDOWS_BUILD)/zip/LICENSE.txt
	rm -f $(WINDOWS_ZIP)
	cd $(WINDOWS_BUILD)/zip && cmake -E tar cf ../$(notdir $(WINDOWS_ZIP)) --format=zip \
	  quendril.exe quendril-view.exe README.txt LICENSE.txt quendril.txt quendril-view.txt
	@echo "$(WINDOWS_ZIP)"

# The unit tests cross-built too, from Debian's GoogleTest sources, for make
# test to run under Wine. Debug, where GCC 12 raises no false warnings in its
# own headers.
windows-tests: windows-deps
	cmake -S . -B $(WINDOWS_TEST_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_TEST_BUILD) -j $(JOBS) --target unit_tests

# Every Debian package the tests need: GoogleTest (built, and its sources for
# the Windows build), clang and its libFuzzer, libvterm for the screen tests,
# MinGW-w64 and Wine for the Windows programs, strace, lintian, dpkg-dev and
# file for the package, systemd-analyze for the nightly units, groff for the
# manual in the Windows zip. As root (CI, a fresh machine) the missing ones
# are installed; anyone else is told which to install.
TEST_PACKAGES := googletest libgtest-dev clang libclang-rt-dev libvterm-dev g++-mingw-w64-x86-64-posix \
  wine wine64 strace lintian dpkg-dev file binutils systemd groff-base

test-deps:
	@$(call apt_install,$(TEST_PACKAGES),make test)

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
	$(BUILD)/bench $(BUILD)/quendril $(BUILD)/bench-boards

install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

# What make install put there is what this build installs into a scratch
# folder; nothing else below PREFIX is touched.
uninstall: all
	rm -rf $(BUILD)/uninstall
	DESTDIR=$(abspath $(BUILD))/uninstall cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null
	cd $(BUILD)/uninstall && find . ! -type d | sed 's|^[.]||' | \
	  while IFS= read -r file; do rm -fv "$(DESTDIR)$$file"; done
	rmdir --ignore-fail-on-non-empty "$(DESTDIR)$(PREFIX)/share/doc/quendril" 2>/dev/null || true
	rm -rf $(BUILD)/uninstall

package: all
	cmake -S . -B $(BUILD) $(if $(MAINTAINER),-DQUENDRIL_MAINTAINER="$(MAINTAINER)",-UQUENDRIL_MAINTAINER) >/dev/null
	cd $(BUILD) && (cpack >/dev/null 2>&1 || cpack) && ls $(abspath $(BUILD))/quendril_*.deb

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(WINDOWS_TEST_BUILD)
