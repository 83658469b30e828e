# Front door for the CMake build. Each target installs the Debian packages
# it needs (cmake/need-packages, as root; otherwise it names them), then
# configures and builds what it needs, so on a fresh Debian or Ubuntu
# machine each is one command: run, install and package need the build
# packages; test and test-sanitize GoogleTest, python3 and sqlite3 besides,
# and what the browser, mail-reader and lock tests run (Chromium, node and
# npm, notmuch and mu, dotlockfile);
# fuzz clang and its fuzzer runtime; windows mingw-w64 (posix threads),
# GoogleTest's sources and wine64; bench (bench/run.sh) hyperfine, GNU time,
# sqlite3, eatmydata and the fortune texts.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

NEED = cmake/need-packages
BUILD_PACKAGES = g++ cmake make libsqlite3-dev nettle-dev
# The end-to-end tests read exports back with python3 and sqlite3, check
# the website in Chromium driven from node (tests/web), thread the mail with
# notmuch and mu (maildir-utils), and hold an mbox's dot-lock with
# dotlockfile (liblockfile-bin).
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev python3 sqlite3 chromium nodejs:node npm:npm \
	liblockfile-bin notmuch maildir-utils
WEB = tests/web
FUZZ_PACKAGES = $(BUILD_PACKAGES) clang libclang-rt-dev
# wine64 alone runs the 64-bit programs (need-packages installs no
# recommended extras: no wine32, no i386 architecture).
WINDOWS_PACKAGES = cmake make g++-mingw-w64-x86-64-posix googletest wine64
PROGRAMS = pktconv pktdump make_sample

.PHONY: all programs build run test install package test-sanitize fuzz bench \
	windows windows-build clean

all: build

# $(call configure,DIR,TESTS,CMAKE ARGS...) configures DIR when it has no
# build system yet, or when the tests are asked for (TESTS is ON) and DIR
# was configured without them; once on, they stay on. A configure that fails
# takes its cache with it, so the next command configures afresh instead of
# building in a half-made folder.
define configure
@if [ ! -f $(1)/cmake_install.cmake ] || \
	    { [ $(2) = ON ] && ! grep -qx 'PKT_BUILD_TESTS:BOOL=ON' $(1)/CMakeCache.txt; }; then \
	  echo "cmake -S . -B $(1) -DPKT_BUILD_TESTS=$(2) $(3)"; \
	  cmake -S . -B $(1) -DPKT_BUILD_TESTS=$(2) $(3) || \
	    { rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles $(1)/cmake_install.cmake; exit 1; }; \
	fi
endef

# The programs alone: no GoogleTest needed.
programs:
	@$(NEED) $(BUILD_PACKAGES)
	$(call configure,$(BUILD),OFF)
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything, the tests included.
build:
	@$(NEED) $(TEST_PACKAGES)
	$(call configure,$(BUILD),ON)
	cmake --build $(BUILD) -j $(JOBS)

# Converts the sample packet into a fresh new packet in the build folder,
# then lists it and shows its messages with pktdump.
run: programs
	rm -rf $(BUILD)/sample && mkdir -p $(BUILD)/sample
	$(BUILD)/pktconv examples/SAMPLE $(BUILD)/sample/NEW
	@echo
	$(BUILD)/pktdump list $(BUILD)/sample/NEW
	$(BUILD)/pktdump show $(BUILD)/sample/NEW

# The website test's npm packages, as its lock file pins them, installed
# again when the lock file is newer than them; Chromium is Debian's, so no
# browser is downloaded.
$(WEB)/node_modules: $(WEB)/package-lock.json
	cd $(WEB) && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	touch $@

test: build $(WEB)/node_modules
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The programs, stripped, their manual pages and the bash completion under
# PREFIX, staged under DESTDIR when that is set.
install: programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of what install installs, in $(BUILD); its dependencies
# come from dpkg-shlibdeps (cmake/package.cmake).
package: programs
	@$(NEED) dpkg-dev file
	cd $(BUILD) && cpack -G DEB

# Times the converter against the floor on an archive of in-order packets,
# and against a copy-through on a large packet and a small one, all flushing
# as the converter does, in the build the targets above make and install
# ($(BUILD), Release with hardening); see bench/run.sh.
bench: programs
	BENCH_BUILD=$(BUILD) bash bench/run.sh

# Windows: the same sources cross-built with mingw-w64 into
# $(WINDOWS_BUILD)/*.exe, and the whole test suite run under wine, with the
# sample packet converted by both builds and compared byte for byte.
windows-build:
	@$(NEED) $(WINDOWS_PACKAGES)
	$(call configure,$(WINDOWS_BUILD),ON,\
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DPKT_NATIVE_PKTCONV=$(abspath $(BUILD))/pktconv)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows: programs windows-build
	cd $(WINDOWS_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)


# The whole test suite again with every program built with AddressSanitizer
# and UndefinedBehaviorSanitizer, with debugging information (as the fuzz
# build below) so that a report names the lines. A report aborts the
# process, so a converter that trips one ends by a signal, which no test
# takes for a clean end.
ASAN_BUILD ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=abort_on_error=1:halt_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1

test-sanitize:
	@$(NEED) $(TEST_PACKAGES)
	$(call configure,$(ASAN_BUILD),ON,-DPKT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure --no-tests=error -j $(JOBS)

# Runs each fuzz target for FUZZ_TIME seconds from a scratch copy of its
# seed corpus, so the repository is never written; any finding fails.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = fuzz_condense fuzz_decode fuzz_packet fuzz_mbox fuzz_site fuzz_query fuzz_html_text

fuzz:
	@$(NEED) $(FUZZ_PACKAGES)
	$(call configure,$(FUZZ_BUILD),OFF,-DPKT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo)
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
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-g11
