#!/bin/sh
# An install as a user makes it: `cmake --install` into a fresh prefix, then,
# outside the source and build trees, the README's C example built with cc
# and pkg-config, the host example the same way, a CMake project with
# find_package(nvorient), and the README's Python example with the module
# as cmake --install put it and as pip installs it (offline, Debian's pip).
# Each program runs on a sample page and must give its orientation.
#
#   check_install.sh BUILD-DIR SOURCE-DIR PYTHON
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cd "$work"

fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/nvorient.h include/nvorient_detect.h include/nvorient_tesseract.h \
         lib/libnvorient.so.0 lib/libnvorient_detect.so.0 lib/libnvorient_tesseract.a \
         lib/pkgconfig/nvorient.pc lib/pkgconfig/nvorient-detect.pc lib/pkgconfig/nvorient-tesseract.pc \
         lib/cmake/nvorient/nvorientConfig.cmake bin/nvorient lib/python3/dist-packages/nvorient/__init__.py; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
for pc in nvorient nvorient-detect nvorient-tesseract; do
  got=$(cd "$(pkg-config --variable=prefix $pc)" && pwd -P)
  [ "$got" = "$(cd "$prefix" && pwd -P)" ] || fail "$pc.pc gives prefix $got, not $prefix"
done

sample=$source/samples/jpn_v_3.tif
# Only the install: no path into the build tree, the libraries found
# through LD_LIBRARY_PATH as the README says.
export LD_LIBRARY_PATH="$prefix/lib"

# The README's C example, as it stands in the README.
mkdir c && sed -n '/<!-- install-test: detect.c -->/,/^```$/p' "$source/README.md" | sed '1,2d;$d' > c/detect.c
[ -s c/detect.c ] || fail "no C example in the README"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o c/detect c/detect.c $(pkg-config --cflags --libs nvorient-detect)
out=$(c/detect "$sample")
[ "$out" = "$sample: 3 (library)" ] || fail "C example said: $out"

# The host's example, linked with the installed static host.
# shellcheck disable=SC2046
cc -Wall -Wextra -o c/host "$source/tests/host/c_host_example.c" $(pkg-config --cflags --libs nvorient-tesseract)
OMP_THREAD_LIMIT=1 c/host "$sample" 3 || fail "the host example failed"

# A CMake project over the package.
mkdir cmake-user
cp c/detect.c cmake-user/
cat > cmake-user/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user C)
find_package(nvorient 0.1 REQUIRED)
add_executable(detect detect.c)
target_link_libraries(detect PRIVATE nvorient::nvorient_detect)
CMAKE
cmake -S cmake-user -B cmake-user/build -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build cmake-user/build >/dev/null
out=$(cmake-user/build/detect "$sample")
[ "$out" = "$sample: 3 (library)" ] || fail "CMake example said: $out"

# The README's Python example: the module as cmake --install put it (it
# finds the library in the prefix by itself), then as pip installs it.
sed -n '/<!-- install-test: example.py -->/,/^```$/p' "$source/README.md" | sed '1,2d;$d' > example.py
[ -s example.py ] || fail "no Python example in the README"
out=$(env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/lib/python3/dist-packages" "$python" example.py "$sample")
[ "$out" = "$sample 3 library 4" ] || echo "$out" | grep -q "^$sample 3 library " || fail "Python example said: $out"
# From a copy: setuptools writes its build folders next to the sources.
cp -r "$source/python" python-src
rm -rf python-src/build python-src/*.egg-info
"$python" -m pip install -q --no-index --no-build-isolation --target "$work/pip" ./python-src 2>pip.err ||
  { cat pip.err >&2; fail "pip install failed"; }
[ -f "$work/pip/nvorient/__init__.py" ] || fail "pip installed no module"
out=$(PYTHONPATH="$work/pip" "$python" example.py "$sample")
echo "$out" | grep -q "^$sample 3 library " || fail "Python example (pip) said: $out"
echo "check_install: all examples built and ran against $prefix"
