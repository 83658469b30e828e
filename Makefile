# Front door for the CMake build. Each target configures and builds what it
# needs, so on a fresh machine each is one command.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build run test clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Converts the sample packet into a fresh new packet in the build folder,
# then lists it and shows its messages with pktdump.
run: build
	rm -rf $(BUILD)/sample && mkdir -p $(BUILD)/sample
	$(BUILD)/pktconv examples/SAMPLE $(BUILD)/sample/NEW
	@echo
	$(BUILD)/pktdump list $(BUILD)/sample/NEW
	$(BUILD)/pktdump show $(BUILD)/sample/NEW

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
