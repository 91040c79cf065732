# make          builds the program as build/quendril
# make demo     lays out a sample BBS under build/demo and runs the program in it
# make test     builds the tests with the sanitizers and runs them
# make install  installs the programs, manual pages, nightly units and documents
#               under PREFIX (default /usr/local), below DESTDIR when that is set
# make uninstall removes them again (the same PREFIX and DESTDIR)
# make package  writes the Debian package build/quendril_<version>_<arch>.deb;
#               MAINTAINER="Name <address>" names who answers for it; with
#               ARCH=arm64 or ARCH=armel, the ARM one in build-ARCH/
# make cross ARCH=i686|arm64|armel
#               cross-builds the Linux programs (static) and their tests for
#               that machine in build-ARCH/; make cross-all builds all three
# make windows  the Windows programs and their zips, 32-bit and 64-bit
# make bench    measures the release program against cat on large user files
# make fuzz     fuzzes the scan, ranking and bulletin for FUZZ_SECONDS (default 600)

SHELL := /bin/bash
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 600

VERSION := $(shell sed -n 's/^project[(]quendril VERSION \([0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
# Windows, 32-bit (XP SP3 on) and 64-bit: build-windows-i686 and build-windows.
WINDOWS_ARCHES := i686 x86_64
WINDOWS_ARCH ?= x86_64
WINDOWS_BUILD := build-windows$(if $(filter i686,$(WINDOWS_ARCH)),-i686)
WINDOWS_ZIP := $(WINDOWS_BUILD)/quendril-$(VERSION)-windows-$(WINDOWS_ARCH).zip
WINDOWS_TEST_BUILD := $(WINDOWS_BUILD)-test

# Linux on other machines, cross-built: build-ARCH/.
CROSS_ARCHES := i686 arm64 armel
ARCH ?=
cross_cxx_i686 := i686-linux-gnu-g++
cross_packages_i686 := g++-i686-linux-gnu
cross_cxx_arm64 := aarch64-linux-gnu-g++
cross_packages_arm64 := g++-aarch64-linux-gnu qemu-user-static
cross_cxx_armel := arm-linux-gnueabi-g++
cross_packages_armel := g++-arm-linux-gnueabi qemu-user-static
NEED := tools/need.sh

.PHONY: all demo test install uninstall package test-deps windows windows-deps windows-tests fuzz \
  bench clean windows-zip windows-unit-tests cross cross-all cross-test-deps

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


# make windows: the Windows programs, 32-bit and 64-bit, cross-built with
# MinGW-w64 in its win32 thread model (installed when missing and run as
# root), and a zip of each with the documents as a Windows user reads them:
# stripped programs, the README written for Windows (docs/README-windows.txt),
# text files with CR LF line ends, the manual pages rendered as text.
windows-deps:
	@tools/apt-install.sh "make windows" groff-base
	@$(foreach arch,$(WINDOWS_ARCHES),$(foreach threads,win32 posix,\
	  $(NEED) "make windows" $(arch)-w64-mingw32-g++-$(threads) \
	    g++-mingw-w64-$(subst _,-,$(arch))-$(threads) && )) true

windows: windows-deps
	@for arch in $(WINDOWS_ARCHES); do \
	  $(MAKE) --no-print-directory windows-zip WINDOWS_ARCH=$$arch || exit 1; \
	done

windows-zip:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$(WINDOWS_ARCH).cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target quendril quendril-view quendril-faulty
	rm -rf $(WINDOWS_BUILD)/zip && mkdir -p $(WINDOWS_BUILD)/zip
	set -o pipefail; strip=$$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' $(WINDOWS_BUILD)/CMakeCache.txt) && \
	for program in quendril quendril-view; do \
	  "$$strip" -o $(WINDOWS_BUILD)/zip/$$program.exe $(WINDOWS_BUILD)/$$program.exe || exit 1; \
	  groff -man -Tascii -P-c -P-b -P-u $(WINDOWS_BUILD)/man/$$program.1 | \
	    sed 's/$$/\r/' > $(WINDOWS_BUILD)/zip/$$program.txt || exit 1; \
	done
	sed 's/@VERSION@/$(VERSION)/; s/$$/\r/' docs/README-windows.txt > $(WINDOWS_BUILD)/zip/README.txt
	sed 's/$$/\r/' LICENSE > $(WINDOWS_BUILD)/zip/LICENSE.txt
	rm -f $(WINDOWS_ZIP)
	cd $(WINDOWS_BUILD)/zip && cmake -E tar cf ../$(notdir $(WINDOWS_ZIP)) --format=zip \
	  quendril.exe quendril-view.exe README.txt LICENSE.txt quendril.txt quendril-view.txt
	@echo "$(WINDOWS_ZIP)"

# The unit tests cross-built too, from Debian's GoogleTest sources, for make
# test to run under Wine; in the posix thread model, as GoogleTest needs
# std::mutex. Debug, where GCC 12 raises no false warnings in its
# own headers.
windows-tests: windows-deps
	@for arch in $(WINDOWS_ARCHES); do \
	  $(MAKE) --no-print-directory windows-unit-tests WINDOWS_ARCH=$$arch || exit 1; \
	done

windows-unit-tests:
	cmake -S . -B $(WINDOWS_TEST_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$(WINDOWS_ARCH).cmake \
	  -DQUENDRIL_MINGW_THREADS=posix -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(WINDOWS_TEST_BUILD) -j $(JOBS) --target unit_tests

# make cross ARCH=...: the static Linux programs for that machine, and the
# tests make test runs of them natively or under qemu-user.
cross:
	@case " $(CROSS_ARCHES) " in *" $(ARCH) "*) ;; \
	  *) echo "make cross needs ARCH= one of: $(CROSS_ARCHES)"; exit 2;; esac
	@$(NEED) "make cross ARCH=$(ARCH)" $(cross_cxx_$(ARCH)) $(cross_packages_$(ARCH))
	cmake -S . -B build-$(ARCH) -DCMAKE_TOOLCHAIN_FILE=cmake/linux-$(ARCH).cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUENDRIL_TESTS=ON -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build build-$(ARCH) -j $(JOBS) --target quendril quendril-view quendril-faulty quendril-view-faulty quendril-plain unit_tests

cross-all:
	@for arch in $(CROSS_ARCHES); do $(MAKE) --no-print-directory cross ARCH=$$arch || exit 1; done

# What make test needs for the other machines' builds: each one that cannot
# be had here (not root, and missing) is left out, and its tests say so.
cross-test-deps:
	@$(foreach arch,$(CROSS_ARCHES),\
	  if $(NEED) "the $(arch) Linux tests" $(cross_cxx_$(arch)) $(cross_packages_$(arch)); then \
	    $(MAKE) --no-print-directory cross ARCH=$(arch) || exit 1; \
	  fi;)
	@if $(MAKE) --no-print-directory -s windows-deps; then \
	  $(MAKE) --no-print-directory windows windows-tests || exit 1; \
	fi
	@if [ "$$(uname -m)" = x86_64 ]; then \
	  $(NEED) "the 32-bit Windows programs' tests" /usr/lib/wine/wine wine32:i386 || true; \
	else \
	  echo "skipped: the Windows programs' tests, as Wine on this $$(uname -m) machine runs no x86 programs"; \
	fi

# Every Debian package the tests need: GoogleTest (built, and its sources for
# the Windows build), clang and its libFuzzer, libvterm for the screen tests;
# and, where they can be had, Wine for the Windows programs, DOSBox for its
# aliases, strace, lintian, dpkg-dev and file for the package, systemd-analyze
# for the nightly units, groff for the manual in the Windows zip, Chromium
# and zlib for the web page's screenshot. As root (CI,
# a fresh machine) the missing ones are installed; anyone else is told which
# to install, and the tests that need the others say they are skipped.
TEST_PACKAGES := googletest libgtest-dev clang libclang-rt-dev libvterm-dev
OPTIONAL_TEST_PACKAGES := wine wine64 dosbox strace lintian dpkg-dev file binutils systemd groff-base \
  chromium zlib1g-dev

test-deps:
	@tools/apt-install.sh "make test" $(TEST_PACKAGES)
	@tools/apt-install.sh "make test" --optional "the tests that need them" $(OPTIONAL_TEST_PACKAGES)

# Every submission is fuzzed for a minute before the tests run; the Windows
# programs are built and tested under Wine too.
test: test-deps cross-test-deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_SANITIZE=ON \
	  -DQUENDRIL_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=60
	@if command -v wine >/dev/null; then \
	  mkdir -p $(TEST_BUILD)/wine && WINEPREFIX=$(abspath $(TEST_BUILD))/wine WINEDEBUG=-all \
	    wineboot -i >/dev/null 2>&1 || true; \
	  if [ -x /usr/lib/wine/wine ]; then \
	    WINEPREFIX=$(abspath $(TEST_BUILD))/wine WINEDEBUG=-all wineserver -w; \
	    mkdir -p $(TEST_BUILD)/wine32 && WINEARCH=win32 WINEPREFIX=$(abspath $(TEST_BUILD))/wine32 \
	      WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true; \
	    WINEPREFIX=$(abspath $(TEST_BUILD))/wine32 WINEDEBUG=-all wineserver -w; \
	  fi; \
	fi
	status=0; (cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  tools/wine-tidy.sh $(abspath $(TEST_BUILD))/wine $(abspath $(TEST_BUILD))/wine32; \
	  exit $$status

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

# What make install put there is what this build installs into a scratch
# folder; nothing else below PREFIX is touched.
uninstall: all
	rm -rf $(BUILD)/uninstall
	DESTDIR=$(abspath $(BUILD))/uninstall cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null
	cd $(BUILD)/uninstall && find . ! -type d | sed 's|^[.]||' | \
	  while IFS= read -r file; do rm -fv "$(DESTDIR)$$file"; done
	rmdir --ignore-fail-on-non-empty "$(DESTDIR)$(PREFIX)/share/doc/quendril" 2>/dev/null || true
	rm -rf $(BUILD)/uninstall

PACKAGE_BUILD = $(if $(ARCH),build-$(ARCH),$(BUILD))
package: $(if $(ARCH),cross,all)
	cmake -S . -B $(PACKAGE_BUILD) $(if $(MAINTAINER),-DQUENDRIL_MAINTAINER="$(MAINTAINER)",-UQUENDRIL_MAINTAINER) >/dev/null
	cd $(PACKAGE_BUILD) && (cpack >/dev/null 2>&1 || cpack) && ls $(abspath $(PACKAGE_BUILD))/quendril_*.deb

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) build-windows build-windows-test build-windows-i686 \
	  build-windows-i686-test $(addprefix build-,$(CROSS_ARCHES))
