# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands an operator or CI needs: `make run` and `make test`.
BUILD   ?= build
ASAN    ?= build-asan
# The programs alone, without the tests: they must build and link by themselves.
PROGRAMS_BUILD ?= build-programs
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CONTEST ?= contest
# The sanitizer build uses clang, so every test run also checks that clang builds the code.
ASAN_CXX ?= clang++

# `make fuzz`: seconds per fuzz target, and where what they find is kept (not the seed corpus).
FUZZ_SECONDS ?= 60
FUZZ_OUT     ?= fuzz-findings
FUZZ_TARGETS ?= logger key_decoder logfiles export club wsjtx rig

PACKAGE ?= build-package

.PHONY: all deps deps-build deps-package build run test test-fast test-programs test-asan \
        asan-configure check fuzz install bench clean package package-test

all: build

# Installs what the machine lacks (Debian 12), by purpose: the programs alone need only a
# compiler, CMake and ncurses; the tests and the package need more.
deps-build:
	@sh scripts/install-deps.sh build
deps:
	@sh scripts/install-deps.sh test
deps-package:
	@sh scripts/install-deps.sh package

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The programs only, built without the tests: an operator who wants to log needs neither the
# test libraries nor the time to build the tests.
run: deps-build
	cmake -S . -B $(PROGRAMS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON -DVT_TESTS=OFF
	cmake --build $(PROGRAMS_BUILD) -j $(JOBS)
	@mkdir -p $(CONTEST)
	cd $(CONTEST) && $(CURDIR)/$(PROGRAMS_BUILD)/VT-COLOR

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) test-programs
	$(MAKE) test-asan
	$(MAKE) package-test
	$(MAKE) check

# The quick loop at work: the tests that run inside the test programs (no terminal, no tmux,
# no Syncthing), in a few seconds once built. In the build folder, `ctest -L terminal` runs the
# real terminal side's, `ctest -L e2e -LE slow` the end-to-end scripts that take seconds.
test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 120 -L unit

test-programs: deps-build
	cmake -S . -B $(PROGRAMS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON -DVT_TESTS=OFF
	cmake --build $(PROGRAMS_BUILD) -j $(JOBS)

# Formatting and the clang-tidy set over the sources (scripts/check.sh); the build's compile
# database is all clang-tidy needs, so configuring is enough.
check: deps $(BUILD)/CMakeCache.txt
	sh scripts/check.sh $(BUILD) $(JOBS)

# The sanitizer build, with the fuzz targets (clang's libFuzzer) beside the tests.
asan-configure: deps
	@# A build folder configured with another compiler cannot be switched over: start it anew.
	@if [ -f $(ASAN)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*$(notdir $(ASAN_CXX))$$' $(ASAN)/CMakeCache.txt; \
	then echo "$(ASAN) was configured with another compiler: removing it"; rm -rf $(ASAN); fi
	cmake -S . -B $(ASAN) -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_BUILD_TYPE=Debug -DVT_WERROR=ON -DVT_SANITIZE=ON -DVT_FUZZ=ON -DVT_BENCH=OFF

# The tests, and each fuzz target over its seeds and a fixed number of new inputs.
test-asan: asan-configure
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 900 -LE e2e

# Searches with every fuzz target for FUZZ_SECONDS each, from the seeds and what earlier
# searches kept in FUZZ_OUT/TARGET/corpus; a fault found is FUZZ_OUT/TARGET/crash-* (replay:
# $(ASAN)/fuzz/fuzz_TARGET FILE). Ends with a failure when anything was found.
fuzz: asan-configure
	cmake --build $(ASAN) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@status=0; for t in $(FUZZ_TARGETS); do \
	    ASAN_OPTIONS=detect_leaks=0 sh tests/fuzz/run.sh search $(ASAN)/fuzz/fuzz_$$t $(FUZZ_OUT)/$$t \
	        $(FUZZ_SECONDS) tests/fuzz/corpus/$$t tests/fuzz/regressions/$$t || status=1; \
	    ls $(FUZZ_OUT)/$$t/crash-* $(FUZZ_OUT)/$$t/timeout-* $(FUZZ_OUT)/$$t/oom-* >/dev/null 2>&1 && status=1; \
	done; exit $$status

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package for a club's laptops: a release build of its own, without the tests or
# benchmarks, with Debian's own compiler flags (hardening included).
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags
package: deps-package
	cmake -S . -B $(PACKAGE) -DCMAKE_BUILD_TYPE=None -DVT_TESTS=OFF -DVT_BENCH=OFF -DVT_WERROR=ON \
	    -DCMAKE_INSTALL_PREFIX=/usr \
	    -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) --get CPPFLAGS) $$($(DEB_FLAGS) --get CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) --get LDFLAGS)"
	cmake --build $(PACKAGE) -j $(JOBS)
	cd $(PACKAGE) && cpack -G DEB
	@ls $(PACKAGE)/*.deb

package-test: package
	bash packaging/package-test.sh $(PACKAGE)

bench: build
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(PROGRAMS_BUILD) $(PACKAGE)
