# The two commands: `make run` and `make test`. Both install what is missing,
# configure and build first.
PRESET ?= default
BUILD_DIR := build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test test-asan bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $(PRESET)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	./$(BUILD_DIR)/mervato

# After the run, which test rows were skipped and why (scripts/skipped-tests.sh);
# the run's result stays ctest's own.
test: build
	@rm -f $(BUILD_DIR)/Testing/Temporary/LastTest.log
	QT_QPA_PLATFORM=offscreen ctest --preset $(PRESET) -j $(JOBS); status=$$?; \
	  bash scripts/skipped-tests.sh $(BUILD_DIR); exit $$status

# Every test once more, built with AddressSanitizer and UndefinedBehavior-
# Sanitizer in build-asan/ (a second, slower build; not part of `make test`).
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	@rm -f build-asan/Testing/Temporary/LastTest.log
	QT_QPA_PLATFORM=offscreen ctest --preset asan -j $(JOBS); status=$$?; \
	  bash scripts/skipped-tests.sh build-asan; exit $$status

bench: build
	cmake --build --preset $(PRESET) --target run-benchmarks

clean:
	rm -rf $(BUILD_DIR)
