# The two commands an operator or CI needs: `make run` and `make test`.
BUILD   ?= build
ASAN    ?= build-asan
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CONTEST ?= contest
PACKAGE ?= build-package

.PHONY: all deps build run test test-asan install bench clean package package-test

all: build

# Installs what the build needs and the machine lacks (Debian 12).
deps:
	@sh scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p $(CONTEST)
	cd $(CONTEST) && ../$(BUILD)/VT-COLOR

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVT_WERROR=ON -DVT_SANITIZE=ON -DVT_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 900 -LE e2e
	$(MAKE) package-test

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package for a club's laptops: a release build of its own, without the tests or
# benchmarks, with Debian's own compiler flags (hardening included).
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags
package: deps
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
	rm -rf $(BUILD) $(ASAN) $(PACKAGE)
