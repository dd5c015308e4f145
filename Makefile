# SPDX-License-Identifier: GPL-3.0-or-later
# Thin front over CMake. `make run` and `make test` are the two commands of the README.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test sanitize tsan clean

all: build

deps:
	@./scripts/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBEATSTAMP_WERROR=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Debug \
	  CMAKE_ARGS="-DBEATSTAMP_SANITIZE=ON -DBEATSTAMP_BENCH=OFF"

# The same tests under ThreadSanitizer: the core, the run engine, the command
# line's files in flight and the window. Debian's Qt is not built with it, so
# the window hands its jobs and results over through a gate of its own that
# the checker sees (ui/HandOff.h); tests/tsan.supp names Qt's own copies and
# frees, and only those. The build runs with it too: it draws the icons with
# a Qt tool of its own, built with the checker like everything else.
TSAN_OPTIONS_ALL = suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1
tsan:
	@TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" $(MAKE) --no-print-directory build BUILD=build-tsan BUILD_TYPE=RelWithDebInfo \
	  CMAKE_ARGS="-DBEATSTAMP_TSAN=ON -DBEATSTAMP_BENCH=OFF"
	@cd build-tsan && TSAN_OPTIONS="$(TSAN_OPTIONS_ALL)" ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows build-release build-clang

# Release builds (-O3) as a distribution makes them, with warnings fatal, so
# that warnings only the optimiser raises show up here first: one with GCC,
# which also makes the .deb, and one with Clang, each of the programs without
# the tests (`make test` builds those). ccache, when there is one, keeps a
# second run short, in any clone of the repository (CCACHE_BASEDIR).
RELEASE_ARGS = -G Ninja -DCMAKE_BUILD_TYPE=Release -DBEATSTAMP_WERROR=ON -DBEATSTAMP_TESTS=OFF -DBEATSTAMP_BENCH=OFF \
  $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
.PHONY: package package-test release-clang

# build-release/beatstamp_VERSION_ARCH.deb, made by CPack.
package:
	@./scripts/setup-deps.sh --package
	@cmake -S . -B build-release $(RELEASE_ARGS) >/dev/null
	@CCACHE_BASEDIR=$(CURDIR) cmake --build build-release -j $(JOBS)
	@cd build-release && cpack -G DEB

# The .deb installed with apt, its programs, man pages, completion, desktop
# file and metainfo checked, lintian run over it, then removed again.
package-test: package
	@./scripts/package-test.sh build-release

release-clang:
	@./scripts/setup-deps.sh --clang
	@cmake -S . -B build-clang $(RELEASE_ARGS) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@CCACHE_BASEDIR=$(CURDIR) cmake --build build-clang -j $(JOBS)

# The libFuzzer targets, built with clang in their own folder and run for
# FUZZ_SECONDS each from a seed corpus made of the test files.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS = -max_len=65536 -dict=../fuzz/riff.dict -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=./

.PHONY: fuzz stress
fuzz:
	@./scripts/setup-deps.sh --fuzz
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DBEATSTAMP_WERROR=ON -DBEATSTAMP_FUZZ=ON -DBEATSTAMP_GUI=OFF -DBEATSTAMP_TESTS=OFF -DBEATSTAMP_BENCH=OFF >/dev/null
	@cmake --build build-fuzz --target fuzz_all -j $(JOBS)
	@rm -rf build-fuzz/corpus && fuzz/build-corpus.sh build-fuzz build-fuzz/corpus
	@cd build-fuzz && ./fuzz/fuzz_stamp $(FUZZ_FLAGS) corpus/stamp
	@cd build-fuzz && ./fuzz/fuzz_stamp_faults $(FUZZ_FLAGS) corpus/faults
	@cd build-fuzz && ./fuzz/fuzz_stamp_undo $(FUZZ_FLAGS) corpus/undo
	@mkdir -p build-fuzz/corpus/journal
	@cd build-fuzz && ./fuzz/fuzz_journal -max_len=4096 -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=./ corpus/journal

# 20,000 files through beatstamp-cli: outcomes and audio checked.
stress: build
	@tests/reliability/stress.sh $(BUILD)

# The core, the window (beatstamp.exe), beatstamp-cli.exe and the test
# programs for 64-bit Windows, cross-compiled with mingw-w64 into
# build-windows/; `make windows-test` runs those tests under wine, on a
# virtual display for the window's.
.PHONY: windows windows-test windows-installer-test
windows:
	@./scripts/setup-deps.sh --windows
	@cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBEATSTAMP_WERROR=ON \
	  -DBEATSTAMP_GUI=OFF -DBEATSTAMP_BENCH=OFF -DBEATSTAMP_FUZZ=OFF >/dev/null
	@cmake --build build-windows -j $(JOBS)

windows-test: windows
	@./scripts/windows-test.sh build-windows $(JOBS)

# The Windows installer built with NSIS, installed and uninstalled under wine.
windows-installer-test: windows
	@./scripts/installer-test.sh build-windows
