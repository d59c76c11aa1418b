# The two commands an operator or CI needs: `make run` and `make test`.
BUILD   ?= build
ASAN    ?= build-asan
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CONTEST ?= contest
# The sanitizer build uses clang, so every test run also checks that clang builds the code.
ASAN_CXX ?= clang++

.PHONY: all deps build run test test-asan install bench clean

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
	@# A build folder configured with another compiler cannot be switched over: start it anew.
	@if [ -f $(ASAN)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*$(notdir $(ASAN_CXX))$$' $(ASAN)/CMakeCache.txt; \
	then echo "$(ASAN) was configured with another compiler: removing it"; rm -rf $(ASAN); fi
	cmake -S . -B $(ASAN) -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DCMAKE_BUILD_TYPE=Debug -DVT_WERROR=ON -DVT_SANITIZE=ON -DVT_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 900 -LE e2e

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN)
