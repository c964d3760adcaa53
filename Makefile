# kolvane: build, run, test and benchmark.
#   make run    build and run kolvane on a bundled example (ARGS=... to change)
#   make test   install what a fresh machine lacks, then build and run every test
#               in a normal build and in an AddressSanitizer + UBSan build
#   make bench  build optimised and run the benchmarks (never part of make test);
#               the circuit roads are timed against a build of REF=commit
#   make fuzz   build the libFuzzer targets with clang++ and run each for
#               FUZZ_SECONDS (default 60); make test runs them for 20 seconds
#               (fuzz-smoke) when clang++ with libFuzzer is present

JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
ARGS  ?= examples/handshake.g
BUILD ?= build
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
CLANGXX ?= clang++

.PHONY: all build run test deps deps-build test-normal test-asan bench clean fuzz fuzz-build fuzz-smoke

all: build

# What building kolvane needs (make run) and what the tests need besides
# (make test): GoogleTest, Python for the end-to-end harness, and the real
# tools the written files are handed to (Graphviz dot, berkeley-abc,
# iverilog, yosys).
define kvn_install_missing
	@missing=""; \
	for want in $(1); do \
	  cmd=$${want%%:*}; pkg=$${want#*:}; \
	  case $$cmd in /*) [ -e $$cmd ] ;; *) command -v $$cmd >/dev/null 2>&1 ;; esac || missing="$$missing $$pkg"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

BUILD_DEPS = cmake:cmake g++:g++
TEST_DEPS  = /usr/include/gtest/gtest.h:libgtest-dev python3:python3 dot:graphviz \
             berkeley-abc:berkeley-abc iverilog:iverilog yosys:yosys

deps-build:
	$(call kvn_install_missing,$(BUILD_DEPS))

deps: deps-build
	$(call kvn_install_missing,$(TEST_DEPS))

# The normal build: optimised, assertions off, and without debugging
# information, which nothing needs and which costs much compile time.
NORMAL_CONFIG = -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
# The sanitizer build: assertions on, the program's packages at -Og (about
# twice as fast as unoptimised under the sanitizers, and as quick to compile;
# the test drivers stay unoptimised, see tests/CMakeLists.txt), line tables
# only for the sanitizers' stack traces.
ASAN_CONFIG = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DKOLVANE_SANITIZE=ON

$(BUILD)/CMakeCache.txt: | deps-build
	cmake -S . -B $(BUILD) $(NORMAL_CONFIG)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds the kolvane executable and its personality links only (no tests).
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kolvane
	./$(BUILD)/kolvane $(ARGS)

test: deps
	$(MAKE) test-normal
	$(MAKE) test-asan
	$(MAKE) fuzz-smoke

test-normal:
	cmake -S . -B build $(NORMAL_CONFIG) -DKOLVANE_TESTS=ON
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-asan:
	cmake -S . -B build-asan $(ASAN_CONFIG) -DKOLVANE_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The benchmarks' own dependency: BuDDy, for the queens comparison only.
BENCH_DEPS = /usr/include/bdd.h:libbdd-dev
# The shared benchmark inputs (STG files and the family generator).
SHARED ?= ../shared
# The commit the circuit roads are compared with (built in build-bench-ref),
# the paired runs per road and the seconds a reference run may take.
REF ?= e573b42
PAIRS ?= 3
REF_CAP ?= 120

bench: deps-build
	$(call kvn_install_missing,$(BENCH_DEPS))
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target kolvane kvn_trav_bench
	cmake -S bench -B build-bench-bdd -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench-bdd -j $(JOBS)
	@echo "== BDD engine"
	@for c in "queens 8" "queens 10" "pairs 20" "sift 14"; do \
	  /usr/bin/env time -f "$$c: %e s, %M KiB" build-bench-bdd/bdd_bench $$c > /dev/null; done
	@echo "== queens against BuDDy (median of 3 paired runs, user time; peak memory)"
	bench/queens_vs_buddy.sh build-bench-bdd
	@echo "== symbolic traversal"
	SHARED=$(SHARED) bench/trav.sh build-bench
	@echo "== whole runs"
	SHARED=$(SHARED) bench/run.sh build-bench
	@echo "== circuit roads against $(REF) (median of $(PAIRS) paired runs, user+system time)"
	rm -rf build-bench-ref/src && mkdir -p build-bench-ref/src
	git archive $(REF) | tar -x -C build-bench-ref/src
	cmake -S build-bench-ref/src -B build-bench-ref/build -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench-ref/build -j $(JOBS) --target kolvane
	SHARED=$(SHARED) PAIRS=$(PAIRS) REF_CAP=$(REF_CAP) bench/circuit.sh build-bench/kolvane build-bench-ref/build/kolvane

# The fuzzing build: optimised as the sanitizers advise (-O1), line tables
# only for the stack traces of a finding.
FUZZ_CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"

fuzz-build:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(CLANGXX) $(FUZZ_CONFIG)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The fuzzing smoke run of make test: skipped with a message when clang++ or
# its libFuzzer runtime is missing.
fuzz-smoke:
	@if command -v $(CLANGXX) >/dev/null 2>&1 && \
	    echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' | \
	    $(CLANGXX) -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then \
	  $(MAKE) fuzz FUZZ_SECONDS=20; \
	else \
	  echo "fuzz-smoke: skipped ($(CLANGXX) with libFuzzer not found)"; \
	fi

clean:
	rm -rf build build-asan build-bench $(FUZZ_BUILD) build-bench-bdd
