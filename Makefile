# Front door: `make test` runs the test suite, `make example` runs the example analysis.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: deps test example bench fuzz format clean

deps:
	@bash scripts/install-deps.sh

test: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

example: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target analyze
	ASAN_OPTIONS=detect_leaks=0 ./build/dev/examples/analyze examples/sample/ACCTRPT.cbl examples/sample/copybooks

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*_bench; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/*_fuzz; do \
	  name=$$(basename $$f); seeds=fuzz/corpus/$${name%_fuzz}; work=build/fuzz/corpus/$$name; \
	  mkdir -p $$work; echo "== $$name ($(FUZZ_SECONDS)s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $$work $$seeds 2>&1 | tail -n 12 || exit 1; \
	done

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build
