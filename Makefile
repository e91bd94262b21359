BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

SANITIZE_DIR ?= build-sanitize
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 3
# The sanitizers slow the tests several times: the bounds of their waits stretch as much.
SANITIZER_ENV = QT_QPA_PLATFORM=offscreen KAVRI_TEST_TIME_SCALE=4 ASAN_OPTIONS=detect_leaks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt

.PHONY: all deps configure build run test bench clean format sanitize-deps sanitize fuzz tsan

all: build

deps:
	@bash scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/Kinejump/bin/Kinejump

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Benchmarks are measured on an optimised build of their own; pairs run interleaved, and one table of every
# program's pairs ends the run (also kept in $(BENCH_DIR)/bench/pairs.txt). BENCH_ONLY narrows the programs
# (a regular expression), BENCH_ARGS goes to every program, e.g. BENCH_ARGS=--benchmark_repetitions=3.
BENCH_DIR ?= build-release
BENCH_ONLY ?=
BENCH_ARGS ?=
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	python3 scripts/run-benchmarks $(BENCH_DIR)/bench $(if $(BENCH_ONLY),--only '$(BENCH_ONLY)') \
		--table $(BENCH_DIR)/bench/pairs.txt -- $(BENCH_ARGS)

sanitize-deps:
	@bash scripts/install-deps --sanitize

# One clang build folder serves both: sanitizers everywhere, libFuzzer coverage in the libraries.
$(SANITIZE_DIR)/build.ninja: | sanitize-deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DKAVRI_SANITIZE=ON -DKAVRI_FUZZ=ON

sanitize: sanitize-deps $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: sanitize-deps $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target kavri_fuzz_all
	bash scripts/run-fuzz $(SANITIZE_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The test programs of TSAN_LIBS under ThreadSanitizer, in a folder of their own; not part of `make test`.
# TSAN_FILTER narrows the tests (a gtest filter), e.g. make tsan TSAN_FILTER='HeartRate*';
# TSAN_JOBS programs run at a time. A library whose tests start threads joins the list here; the window
# suites of TSAN_WINDOW_LIBS run on a virtual X server of their own.
TSAN_DIR ?= build-tsan
TSAN_FILTER ?=
TSAN_JOBS ?= 3
TSAN_LIBS ?= _KavriBaseLib _KavriDataCommonLib _KavriDataRepositoryLib _KavriDeviceCommLib \
	_KavriInterfaceLib _KavriExperimentControlLib _KavriFirmwareLib _KavriCalculatorLib
TSAN_WINDOW_LIBS ?= _KavriGUILib KinejumpApp
$(TSAN_DIR)/build.ninja: | sanitize-deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DKAVRI_TSAN=ON

tsan: sanitize-deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target KavriTsanQtSync $(addsuffix Tests,$(TSAN_LIBS) $(TSAN_WINDOW_LIBS))
	bash scripts/run-tsan $(TSAN_DIR) '$(TSAN_FILTER)' $(TSAN_JOBS) $(TSAN_LIBS) --window $(TSAN_WINDOW_LIBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
