# SPDX-License-Identifier: BSD-2-Clause
# Quick start: `make demo` and `make test`. Both install what is missing
# (as root on Debian), configure and build.

SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan build-tsan build-clang test test-fast test-tsan demo clean
.PHONY: fuzz windows deb deb-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTXW2_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

build-clang: deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)

build-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTXW2_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)

# Every test in the normal build, once more through the plain per-sample
# models only, the conformance and robustness suites through the SSE2 forms
# only, every test built with clang, every test under ASan + UBSan, then the
# threaded tests (CTest label "tsan") under ThreadSanitizer; then the fuzzers,
# the Windows build under Wine and the Debian packages (deb-test).
test: build build-asan build-tsan build-clang
	@scripts/run-tests.sh $(BUILD) '$(BUILD):.:model' '$(BUILD):conformance|robustness:sse2' $(CLANG_BUILD) \
	  $(ASAN_BUILD) $(TSAN_BUILD):tsan | tee $(BUILD)/test-steps.log
	@FUZZ_JOBS=$(JOBS) fuzz/run_fuzzers.sh --if-available $(FUZZ_BUILD) 60 | tee -a $(BUILD)/test-steps.log
	@JOBS=$(JOBS) LINUX_BUILD=$(BUILD) scripts/windows-tests.sh test | tee -a $(BUILD)/test-steps.log
	@JOBS=$(JOBS) scripts/deb-test.sh $(BUILD)/deb | tee -a $(BUILD)/test-steps.log
	@scripts/closing-summary.sh $(BUILD)/test-steps.log

test-tsan: build-tsan
	@scripts/run-tests.sh $(TSAN_BUILD):tsan

test-fast: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS (clang with libFuzzer; build in FUZZ_BUILD).
fuzz: deps
	@FUZZ_JOBS=$(JOBS) fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian packages (libtxw2-0, libtxw2-dev, txw2-tools, gstreamer1.0-txw2)
# in $(BUILD)/deb, built by dpkg-buildpackage from a copy of the tree and
# checked by lintian; deb-test also runs the tools unpacked from them.
deb: deps
	@JOBS=$(JOBS) scripts/make-deb.sh $(BUILD)/deb

deb-test: deps
	@JOBS=$(JOBS) scripts/deb-test.sh $(BUILD)/deb

# The Windows DLLs (build-win32/bin, build-win64/bin) with mingw-w64.
windows: deps
	@JOBS=$(JOBS) scripts/windows-tests.sh build

# Decodes the bundled sample stream through the decoder transform into PNG files.
demo: build
	@mkdir -p demo-out && rm -f demo-out/frame*.png
	@$(BUILD)/bin/txw2dec samples/evening_glow.avi -o demo-out/frame%04d.png
	@$(BUILD)/bin/txw2dec samples/evening_glow.avi --threads 1 --repeat 3 -q
	@echo "pictures: $(CURDIR)/demo-out/frame0000.png ... frame$$(printf %04d $$(($$(ls demo-out/frame*.png | wc -l) - 1))).png"

# Speed and memory against the peer decoders; writes bench/RESULTS.md. Not part of `test`.
.PHONY: bench
bench: build
	@bench/run_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD)
