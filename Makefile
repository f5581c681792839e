# make run   builds the game and plays it
# make test  builds everything and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

BUILD_DEPS = cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev zlib1g-dev libbenchmark-dev xvfb xdotool python3-xlib imagemagick

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps $(BUILD_DEPS)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/honopiriemura

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Further test steps (sanitizers, fuzzing, checks) live in mk/*.mk; each adds
# itself to `test` with a line `test: its-target`.
-include mk/*.mk

clean:
	rm -rf $(BUILD)
