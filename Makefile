# The two commands a newcomer needs:
#   make play   - install what is missing, build, start the local server and the game
#   make test   - install what is missing, build with sanitizers, run every test
# Everything else here is a convenience for developers.

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: play test deps build release asan bench format clean

deps:
	@bash scripts/install-deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

build: release

play: release
	@bash scripts/play.sh $(ARGS)

test: asan
	ctest --preset asan -j $(JOBS)

bench: release
	@bash scripts/bench.sh

format:
	@find src server tools tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
