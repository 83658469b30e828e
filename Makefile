# Front door for the CMake build. Each target configures and builds what it
# needs, so on a fresh machine each is one command.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build run test bench windows windows-build clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Converts the sample packet into a fresh new packet in the build folder.
run: build
	rm -rf $(BUILD)/sample && mkdir -p $(BUILD)/sample
	$(BUILD)/pktconv examples/SAMPLE $(BUILD)/sample/NEW
	@echo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Times the converter against a copy-through baseline on a large packet of
# real text, in a Release build of its own (build-release/); see bench/run.sh.
bench:
	bash bench/run.sh

# Windows: the same sources cross-built with mingw-w64 into
# $(WINDOWS_BUILD)/*.exe, and the whole test suite run under wine, with the
# sample packet converted by both builds and compared byte for byte.
$(WINDOWS_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DPKT_NATIVE_PKTCONV=$(abspath $(BUILD))/pktconv

windows-build: $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows: build windows-build
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
