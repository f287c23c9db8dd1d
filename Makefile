# make run   - build and run the program under Wine (a prefix of its own, the real audio endpoint)
# make demo  - run the program against the fake audio endpoint playing a moving signal
# make test  - build and run every test under Wine
# make bench - the 40 ms level poll against the fake endpoint: CPU and pushes per second, the
#              program against a floor that only polls and pushes, the time to the meter on screen,
#              and the program with its settings file held beside it with the file free
# make input-bench - language file reloads and skin descriptions of many shapes, in processor time
# make dist  - build dist/ (the program and its folders) alone
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure dist build run demo test bench input-bench clean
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

demo: build
	@tools/with-fake-endpoint.sh $(BUILD) $(BUILD)/demo-prefix $(BUILD)/tools/demo_signal.exe dist/BrimloPeakMeter.exe

BENCH_SECONDS ?= 30
bench: build
	@tools/with-fake-endpoint.sh $(BUILD) $(BUILD)/demo-prefix $(BUILD)/tools/poll_bench.exe $(BENCH_SECONDS)

input-bench: build
	@tools/prepare-wine-prefix.sh $(BUILD)/wineprefix
	@WINEPREFIX=$(abspath $(BUILD))/wineprefix WINEDEBUG=-all wine $(BUILD)/tools/input_bench.exe

test: build
	@tools/run-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist
