# The two commands of the README: `make run` and `make test`. Each installs what is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps build-release build-test bench fuzz clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-test: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

run: build-release
	@scripts/run-demo build/release

# The format check comes before the build, so that a merge's conflict markers are named, not compiled.
test: deps
	@scripts/check-format
	@$(MAKE) --no-print-directory build-test
	@cd build/asan && ctest --output-on-failure -j $(JOBS)
	@grep -h '^durability' build/asan/Testing/Temporary/LastTest.log || true
	@JOBS=$(JOBS) scripts/run-fuzz

# The fuzz targets alone, each for its share of FUZZ_BUDGET seconds.
fuzz: deps
	@JOBS=$(JOBS) scripts/run-fuzz

bench: build-release
	@bench/run build/release

clean:
	rm -rf build
