# Front door for the CMake build. Each target configures and builds what it
# needs, so on a fresh machine each is one command.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build run test test-sanitize clean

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

# The whole test suite again with every program built with AddressSanitizer
# and UndefinedBehaviorSanitizer. A report aborts the process, so a
# converter that trips one ends by a signal, which no test takes for a
# clean end.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DPKT_SANITIZE=ON

test-sanitize: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
