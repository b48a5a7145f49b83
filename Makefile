# Front door for building and testing KAL. `make test` is what CI runs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD  ?= build-bench
FUZZ_BUILD   ?= build-fuzz
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc)
OBJECT     ?= objects/cube.K04
FUZZ_SECONDS ?= 30
WEB_BUILD  ?= build-web
WEB_PORT   ?= 8000
# Debian's Emscripten runs its JavaScript optimizer with the system's node,
# which finds acorn only there.
WEB_ENV    = NODE_PATH=/usr/share/nodejs

.PHONY: all deps build run test asan-test bench fuzz package package-test clean web serve-web web-test

all: build

# Each target asks only for the packages it needs (scripts/install-deps.sh).
deps:
	@scripts/install-deps.sh viewer

# A first configure without the tests, so that `make run` needs no GoogleTest;
# `make test` turns them on in the same build folder.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_TESTS=OFF

# The viewer alone.
build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target kal -j $(JOBS)

# Builds the viewer and shows the sample cube in a window.
run: build
	$(BUILD)/kal $(OBJECT)

# Installs what is missing, configures, builds and runs every test, the
# browser tests included.
test:
	@scripts/install-deps.sh viewer tests web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) web-test

# The browser build: build-web/site/ holds the page, its script, the .wasm and
# the sample objects, ready to be served as it is.
web:
	@scripts/install-deps.sh web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAL_TESTS=OFF
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on this machine only.
serve-web: web
	@echo "KAL's page: http://127.0.0.1:$(WEB_PORT)/"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

# The page in headless Chromium, driven by puppeteer-core (installed into
# node_modules/ from package-lock.json), against the native viewer's frames
# and traces.
web-test: build web node_modules/.package-lock.json
	KAL_BINARY=$(BUILD)/kal KAL_SITE=$(WEB_BUILD)/site node --test tests/web/*.test.mjs

node_modules/.package-lock.json: package-lock.json
	@command -v npm >/dev/null || { echo "make web-test: npm is needed (it comes with Node.js)" >&2; exit 1; }
	npm ci --no-audit --no-fund --loglevel=error

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test:
	@scripts/install-deps.sh viewer tests web
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKAL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Speed figures (never part of the tests): the frame benchmarks, the viewer's
# frame rates, the comparison with the peer programs against the targets, and
# the check that memory does not grow. See bench/README.md.
bench:
	@scripts/install-deps.sh viewer bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_BENCH=ON -DKAL_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target kal kal-import kal-export kal_frame_bench -j $(JOBS)
	$(BENCH_BUILD)/bench/kal_frame_bench --benchmark_min_time=0.2
	bench/fps.sh $(BENCH_BUILD)/kal
	bench/compare.sh $(BENCH_BUILD)/kal
	bench/memory.sh $(BENCH_BUILD)/kal
	bench/import.sh $(BENCH_BUILD)/kal-import
	bench/export.sh $(BENCH_BUILD)/kal-export

# Each libFuzzer harness for FUZZ_SECONDS seconds: the project's own targets
# built with clang and KAL_FUZZ=ON in a build of their own. See fuzz/README.md.
# A build folder configured from fuzz/ alone, as it once was, is configured
# afresh; its findings and seeds stay.
fuzz:
	@scripts/install-deps.sh viewer bench
	@if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
	  rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; fi
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_FUZZ=ON -DKAL_TESTS=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	cmake --build $(FUZZ_BUILD) --target kal_fuzzers -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(FUZZ_BUILD)

# The Debian package, in $(PACKAGE_BUILD)/ (a release build without the tests).
package:
	@scripts/install-deps.sh viewer
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAL_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# The package checked as a user meets it: lintian, then (as root) installed
# with apt-get, run, and removed again. See packaging/test-package.sh.
package-test: package
	@scripts/install-deps.sh viewer tests
	packaging/test-package.sh $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
