# Front door for the CMake build. Each target configures and builds what it
# needs, so on a fresh machine each is one command.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all build run test test-sanitize fuzz bench windows windows-build clean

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

# Times the converter against the floor on an archive of in-order packets,
# against a copy-through baseline on a large packet, and against /bin/true on
# a small one, in a Release build of its own (build-release/); see
# bench/run.sh.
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

# Runs each fuzz target for FUZZ_TIME seconds from a scratch copy of its
# seed corpus, so the repository is never written; any finding fails.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = fuzz_condense fuzz_decode fuzz_packet

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DPKT_FUZZ=ON -DPKT_BUILD_TESTS=OFF

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	rm -rf $(FUZZ_BUILD)/scratch
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/scratch/$$t; cp -r fuzz/corpus/$$t $(FUZZ_BUILD)/scratch/$$t/corpus; \
	  echo "== $$t, $(FUZZ_TIME) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t \
	    -max_total_time=$(FUZZ_TIME) -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/scratch/$$t/ $(FUZZ_BUILD)/scratch/$$t/corpus; \
	done

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
