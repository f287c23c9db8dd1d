# make run  - build and run the program under Wine
# make test - build and run every test under Wine
# make dist - build dist/ (the program and its folders) alone
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure dist build run test clean
all: dist

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

dist: configure
	@cmake --build $(BUILD) --target dist

build: configure
	@cmake --build $(BUILD)

run: dist
	@tools/run-program.sh $(BUILD)

test: build
	@tools/run-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist
