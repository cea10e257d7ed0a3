# User-facing verbs. Each one installs the Debian packages it needs first.
#   make        build build/windows/Tarnwick.dll (and the tools and tests)
#   make demo   show under Wine what the module changes, view by view
#   make test   run every test: host-native under ASan/UBSan, then under Wine
#   make dist   pack build/dist/tarnwick-<version>.zip

MAKEFLAGS += --no-print-directory

.PHONY: all deps dll host demo test dist clean

all: dll

deps:
	@scripts/install-deps.sh

dll: deps
	cmake --preset windows
	cmake --build --preset windows -j

host: deps
	cmake --preset host
	cmake --build --preset host -j

demo: dll
	scripts/demo.sh

dist: dll
	cmake --build --preset windows --target dist

test: dist host
	ctest --preset host
	scripts/with-wine-prefix.sh ctest --preset windows

clean:
	rm -rf build
