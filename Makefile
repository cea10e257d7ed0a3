# User-facing verbs. Each one installs the Debian packages it needs first
# (scripts/install-deps.sh says which).
#   make        build build/windows/Tarnwick.dll, tarnwick-cli.exe and the import libraries:
#               all that `cmake --install build/windows` installs (cmake, mingw-w64, llvm-16)
#   make demo   show under Wine what the module changes, view by view
#   make test   run every test: the unit tests, the checks of the built files, the fuzzer
#               for a while, then everything under Wine (tests/README.md maps them)
#   make dist   pack build/dist/tarnwick-<version>.zip, signed when SIGN_* is given
#   make bench  measure the exports against the bare platform calls, the NSIS and Inno Setup
#               includes and the MSI table against each engine's own write, and the conversion
#   make fuzz   a long fuzz run of the conversion against its oracle

MAKEFLAGS += --no-print-directory

# Signing inputs for make dist, made absolute so that they still hold inside
# the build folder.
SIGN_FILES := SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD_FILE
$(foreach v,$(SIGN_FILES),$(if $($(v)),$(eval override $(v) := $(abspath $($(v))))))
export $(SIGN_FILES) SIGN_TIMESTAMP_URL
# The make that cmake starts takes them from the environment, not as the
# relative command-line words.
MAKEOVERRIDES :=

.PHONY: all dll demo test dist bench fuzz fuzz-build clean

all: dll

dll:
	@scripts/install-deps.sh build
	cmake --preset windows
	cmake --build --preset windows --target package_files -j

demo: dll
	@scripts/install-deps.sh wine
	scripts/demo.sh

# The last package goes first of all, so that a make dist that fails anywhere
# leaves none. Without cmake yet, there is none that it made.
dist:
	@if command -v cmake >/dev/null; then cmake -P cmake/dist_package.cmake; fi
	@scripts/install-deps.sh build dist
	cmake --preset windows
	cmake --build --preset windows --target dist

test:
	@scripts/install-deps.sh test
	cmake --preset windows -DTARNWICK_TESTS=ON
	cmake --build --preset windows -j
	cmake --build --preset windows --target dist
	cmake --preset windows-clang-cl
	cmake --build --preset windows-clang-cl -j
	cmake --preset host
	cmake --build --preset host -j
	ctest --preset host
	cmake --preset built-files
	cmake --build --preset built-files -j
	ctest --preset built-files
	$(MAKE) fuzz-build
	scripts/run-fuzz.sh -runs=5000000
	scripts/with-wine-prefix.sh ctest --preset windows

fuzz-build:
	@scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j

bench: dll
	@scripts/install-deps.sh wine bench
	cmake --build --preset windows --target wine_bench -j
	cmake --preset bench
	cmake --build --preset bench -j
	scripts/with-wine-prefix.sh wine build/windows/wine_bench.exe
	scripts/with-wine-prefix.sh bench/nsis/nsis_bench.sh build/windows/Tarnwick.dll
	scripts/with-wine-prefix.sh bench/nsis/nsis_round_trips.sh build/windows/Tarnwick.dll
	scripts/with-wine-prefix.sh bench/inno/run.sh build/windows/Tarnwick.dll
	scripts/with-wine-prefix.sh bench/inno/round_trips.sh build/windows/Tarnwick.dll
	scripts/with-wine-prefix.sh bench/msi/msi_bench.sh build/windows/TarnwickMsi.dll
	build/bench/bench/hex_benchmark

fuzz: fuzz-build
	scripts/run-fuzz.sh -max_total_time=600

clean:
	rm -rf build
