# make          builds the program as build/quendril
# make demo     lays out a sample BBS under build/demo and runs the program in it
# make test     builds the tests with the sanitizers and runs them
# make install  installs the program under PREFIX (default /usr/local)

PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD := build
TEST_BUILD := build-test

.PHONY: all demo test install test-deps clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	rm -rf $(BUILD)/demo
	$(BUILD)/mkbbs demo/sample.bbs $(BUILD)/demo
	cd $(BUILD)/demo && ../quendril; echo; echo "quendril ended with exit status $$?"
	@echo "The bulletin it wrote, $(BUILD)/demo/BULLETIN/QUENDRIL.ASC, as plain text:"
	@iconv -f CP437 -t UTF-8 $(BUILD)/demo/BULLETIN/QUENDRIL.ASC | tr -d '\r'

# The screen tests read the program's screen through libvterm. As root (CI) the
# package is installed when it is missing; anyone else is told which to install.
test-deps:
	@if [ ! -f /usr/include/vterm.h ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvterm-dev; \
	  else \
	    echo "The tests need libvterm: sudo apt-get install libvterm-dev"; exit 1; \
	  fi; \
	fi

test: test-deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUENDRIL_TESTS=ON -DQUENDRIL_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
