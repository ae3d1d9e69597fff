# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD_TYPE_DIR := build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DCORVANE_WERROR=ON
endif

.PHONY: deps run test test-sanitize test-tsan bench build-release build-debug install package \
  format clean

deps:
	@scripts/install-deps.sh

build-release: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/release -j $(JOBS)

build-debug: deps
	@cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/debug -j $(JOBS)

run: build-release
	build/release/src/corvane

# The program with its desktop entry, icons and metainfo under PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build-release
	cmake --install build/release --prefix $(PREFIX)

# A Debian package of the Release build in build/release/package/, checked as CI checks it.
package: build-release
	@scripts/check-package.sh build/release

# Tests that drive a real window on an X server of their own run one at a time after the rest,
# as in the sanitizer run: their clicks and keys are timed by a real server, and a neighbour's
# load is the one thing seen to upset them.
test: build-debug
	cd build/debug && ctest --output-on-failure -j $(JOBS) -E '$(SYSTEM_GL_TESTS)'
	cd build/debug && ctest --output-on-failure -R '$(SYSTEM_GL_TESTS)'
ifeq ($(CI),true)
	@scripts/check-package.sh build/debug
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory test-tsan
endif

# The test suite again under AddressSanitizer and UndefinedBehaviorSanitizer. Tests that open a
# real window in the test process load the system's GL driver and D-Bus, whose memory left at
# exit (in a driver already unloaded) LeakSanitizer cannot attribute: they run without the leak
# check, every other check on. fontconfig's own configuration, kept for the process, is not
# counted as a leak.
SYSTEM_GL_TESTS ?= RealWindow
test-sanitize: deps
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_BENCH=OFF \
	  -DCORVANE_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/asan -j $(JOBS)
	cd build/asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan_suppressions.txt \
	  ctest --output-on-failure -j $(JOBS) -E '$(SYSTEM_GL_TESTS)'
	cd build/asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -R '$(SYSTEM_GL_TESTS)'

# The concurrency-heavy tests (connections, channels, queues) under ThreadSanitizer.
TSAN_TESTS ?= Login|JumpRoute|AgentForward|SingleInstance|PortForwards|Socks|TerminalConn|ClientTest|HostKey|SftpTest|ManagerTest|LocalSession|RemoteSession|Refresh|LocalPanel|RemotePanel|TerminalView|TerminalEngine|TerminalKeys|TerminalPointer|PipeShell|PipedProcess|Busybox|EditorBuffer|RemoteEditor|RelayedEditor|SaveTest
test-tsan: deps
	@cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_BENCH=OFF \
	  -DCORVANE_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target corvane_core_tests corvane_session_tests corvane_platform_tests \
	  corvane_toolkit_tests
	cd build/tsan && TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/tsan_suppressions.txt \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

bench: build-release
	@for b in build/release/bench/corvane_bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
