# User-facing verbs. Each one installs the Debian packages it needs first.
#   make        build build/windows/Tarnwick.dll (and the tools and tests)
#   make demo   show under Wine what the module changes, view by view
#   make test   run every test: host-native under ASan/UBSan, then under Wine
#   make dist   pack build/dist/tarnwick-<version>.zip
#   make bench  measure the exports against the bare platform calls, and the conversion
#   make fuzz   a long fuzz run of the conversion against its oracle

MAKEFLAGS += --no-print-directory

.PHONY: all deps dll host fuzz-build demo test dist bench fuzz clean

all: dll

deps:
	@scripts/install-deps.sh

dll: deps
	cmake --preset windows
	cmake --build --preset windows -j

host: deps
	cmake --preset host
	cmake --build --preset host -j

fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j

demo: dll
	scripts/demo.sh

dist: dll
	cmake --build --preset windows --target dist

test: dist host fuzz-build
	ctest --preset host
	scripts/run-fuzz.sh -runs=5000000
	scripts/with-wine-prefix.sh ctest --preset windows

bench: dll
	cmake --preset bench
	cmake --build --preset bench -j
	scripts/with-wine-prefix.sh wine build/windows/wine_bench.exe
	build/bench/bench/hex_benchmark

fuzz: fuzz-build
	scripts/run-fuzz.sh -max_total_time=600

clean:
	rm -rf build
