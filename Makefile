# Two commands do the whole set-up on a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
# Seconds one test may run before CTest stops it.
TEST_TIMEOUT ?= 300

.PHONY: run test bench asan-test fuzz deps configure build configure-asan clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset release >/dev/null

build: configure
	@cmake --build --preset release -j $(JOBS)

# Builds the two programs and the control kit only (the `run` build preset),
# then runs the connector's self-test (one JSON line with "ok" true).
run: configure
	@cmake --build --preset run -j $(JOBS)
	@build/release/bin/velmor-mcp --check

# Builds everything, runs every test, then lists the slowest.
test: build
	@cd build/release && status=0; \
	  ctest --output-on-failure --no-tests=error -j$(JOBS) --timeout $(TEST_TIMEOUT) \
	    --output-log Testing/ctest-output.log || status=$$?; \
	  bash ../../scripts/slowest-tests.sh Testing/ctest-output.log 20; exit $$status

bench: build
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

configure-asan: deps
	@cmake --preset asan >/dev/null

# The fuzz build check builds clang's own tree and has nothing to show under a sanitizer.
SANITIZER_EXCLUDED ?= ^FuzzBuild\.
asan-test: configure-asan
	@cmake --build --preset asan -j $(JOBS)
	@cd build/asan && LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan.supp $${LSAN_OPTIONS:-}" \
		UBSAN_OPTIONS="print_stacktrace=1 $${UBSAN_OPTIONS:-}" \
		ctest --output-on-failure --no-tests=error -j$(JOBS) -E '$(SANITIZER_EXCLUDED)'

# The compositor, colour and profile conversion, filter, PSD reading and
# process (worker pool) test programs under ThreadSanitizer (`tsan` preset);
# only these are built.
TSAN_PROGRAMS ?= ^test_(render.*|filters.*|core_(color|process)|formats_psd)$$
# Not built programs, and the 4 GiB allocation that ThreadSanitizer's shadow
# memory makes too large for a shared machine.
TSAN_EXCLUDED ?= _NOT_BUILT$$|^FilterRender\.RefusesOversizedWorkBeforeAllocating$$|^FuzzBuild\.
.PHONY: configure-tsan tsan-test
configure-tsan: deps
	@cmake --preset tsan >/dev/null

tsan-test: configure-tsan
	@cmake --build --preset tsan -j $(JOBS) --target $$(ninja -C build/tsan -t targets all | sed -n 's/^\(test_[a-z0-9_]*\): phony$$/\1/p' | grep -E '$(TSAN_PROGRAMS)')
	@cd build/tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp second_deadlock_stack=1 $${TSAN_OPTIONS:-}" \
		ctest --output-on-failure --no-tests=error -j$(JOBS) -E '$(TSAN_EXCLUDED)'

# libFuzzer targets, built with clang; run one with e.g. build/fuzz/fuzz/psd_container_fuzz -max_total_time=60
fuzz: deps
	@FUZZ_BUILD_JOBS=$(JOBS) bash scripts/fuzz-build.sh build/fuzz

# A short run of every fuzz target (60 s each, a few at a time; not part of `make test`).
.PHONY: fuzz-smoke
fuzz-smoke: fuzz
	@bash scripts/fuzz-smoke.sh build/fuzz

clean:
	@rm -rf build
