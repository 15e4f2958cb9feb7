# Thin wrapper over CMake and tools/.
#   make demo   install what is missing, build, lay out an installation root,
#               start the fake resource server and the client against it
#   make test   install what is missing, build (with sanitizers) and run every suite

JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: setup build demo test bench clean

setup:
	tools/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELME_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	tools/demo $(BUILD)

test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELME_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	tools/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
