# The two commands a newcomer needs:
#   make play   - install what is missing, build, start the local server and the game
#   make test   - install what is missing, build with sanitizers, run every test
#                 (and every fuzz harness for FUZZ_CI_SECONDS, 20 s)
# Everything else here is a convenience for developers.

JOBS ?= $(shell nproc)
ARGS ?=
# How long each fuzz harness runs under `make fuzz`, and under `make test`.
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 20

.PHONY: play test deps build release asan fuzz fuzz-build bench format clean

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# The libFuzzer harnesses, built with clang in build/fuzz (tests/fuzz).
fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	@bash tests/fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

build: release

play: release
	@bash scripts/play.sh $(ARGS)

test: asan fuzz-build
	ctest --preset asan -j $(JOBS)
	@bash tests/fuzz/run_fuzzers.sh $(FUZZ_CI_SECONDS)

bench: release
	@bash scripts/bench.sh

format:
	@find src server tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
