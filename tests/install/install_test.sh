#!/bin/bash
# Installs the build tree to a fresh prefix and uses it as an outside project would: the files are
# where they belong, the installed program reports the version and runs on the installed shared
# library, and a C program builds and runs against that library once with pkg-config and once
# with find_package(ziverer).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER [EXTRA_C_FLAGS]
set -euo pipefail
build=$1 source=$2 version=$3 cc=$4 extra=${5:-}
work=$(mktemp -d /tmp/ziverer_install_XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install test: $*" >&2; exit 1; }
# The pkg-config half needs the program itself (Debian package pkg-config); without it the test
# is skipped (status 77), not passed.
command -v pkg-config >/dev/null || { echo "install test: skipped: pkg-config is not installed (apt-get install pkg-config)"; exit 77; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

for f in bin/ziverer lib/libziverer.so.$version lib/pkgconfig/ziverer.pc \
         include/ziverer/ZUD_ODEZEVA.h lib/cmake/ziverer/zivererConfig.cmake \
         lib/cmake/ziverer/zivererConfigVersion.cmake lib/cmake/ziverer/zivererTargets.cmake; do
    [ -f "$prefix/$f" ] || fail "missing $f"
done
major=${version%%.*}
[ "$(readlink "$prefix/lib/libziverer.so")" = "libziverer.so.$major" ] || fail "lib/libziverer.so does not lead to the SOVERSION name"
[ "$(readlink "$prefix/lib/libziverer.so.$major")" = "libziverer.so.$version" ] || fail "libziverer.so.$major does not lead to the versioned library"
# Every header the chief header includes (quoted includes, relative to its folder) is installed.
for h in $(sed -n 's/^#include "\(.*\)"$/\1/p' "$source/model/ZUD_ODEZEVA.h"); do
    [ -f "$prefix/include/ziverer/$h" ] || fail "missing include/ziverer/$h"
done
# ... and so is every header those include: the installed chief header compiles as C99 with the
# installed folder and the system's headers alone.
# shellcheck disable=SC2086
echo '#include <ZUD_ODEZEVA.h>' | "$cc" -std=c99 -pedantic $extra -fsyntax-only -I"$prefix/include/ziverer" -x c - \
    || fail "the installed chief header does not compile on its own"
# The installed interface is the library's own: no GSL header is reachable from it, and no
# installed header names a GSL type or the program's command-line record.
deps=$(echo '#include <ZUD_ODEZEVA.h>' | "$cc" -std=c99 -M -I"$prefix/include/ziverer" -x c -)
if grep -q '/gsl/' <<< "$deps"; then
    fail "GSL headers are reachable from the installed chief header: $(tr ' ' '\n' <<< "$deps" | grep '/gsl/' | tr '\n' ' ')"
fi
if grep -rlE '\bgsl_|\bRunOptions\b' "$prefix/include/ziverer"; then
    fail "installed headers (above) name GSL types or RunOptions"
fi

[ "$("$prefix/bin/ziverer" --version)" = "ziverer $version" ] || fail "the installed program does not report version $version"

# The installed program links the installed shared library (found through its run path, with no
# library path set) and writes the same bytes as the program of the build tree.
readelf -d "$prefix/bin/ziverer" | grep -q "NEEDED.*\[libziverer\.so\.$major\]" || fail "the installed program does not link libziverer.so.$major"
resolved=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/ziverer" | sed -n 's/^[[:space:]]*libziverer\.so\.[0-9]* => \([^ ]*\) .*/\1/p')
[ "$(readlink -f "$resolved")" = "$(readlink -f "$prefix/lib/libziverer.so.$version")" ] || fail "the installed program finds its library at '$resolved', not in $prefix/lib"
quick=(--m1 30 --m2 30 --f-min 30 --output)
(cd "$work" && env -u LD_LIBRARY_PATH "$prefix/bin/ziverer" "${quick[@]}" > installed.txt 2> installed.err) || { cat "$work/installed.err"; fail "the installed program failed on a short request"; }
(cd "$work" && "$build/ziverer" "${quick[@]}" > built.txt 2> built.err) || { cat "$work/built.err"; fail "the program of the build tree failed on a short request"; }
[ "$(wc -l < "$work/installed.txt")" -gt 100 ] || fail "the installed program wrote too short a waveform"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "the installed program writes other bytes than the program of the build tree"

# pkg-config, exactly as the README shows it.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs ziverer) || fail "pkg-config does not know ziverer"
[ "$(pkg-config --modversion ziverer)" = "$version" ] || fail "the pkg-config file does not give version $version"
grep -q "set(PACKAGE_VERSION \"$version\")" "$prefix/lib/cmake/ziverer/zivererConfigVersion.cmake" || fail "the CMake package does not give version $version"
# shellcheck disable=SC2086
"$cc" -std=c99 $extra "$source/tests/install/caller.c" -o "$work/caller_pc" $flags -lm || fail "cannot build against the installed library with pkg-config"
LD_LIBRARY_PATH=$prefix/lib "$work/caller_pc" || fail "the program built with pkg-config failed"

# The CMake package.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" > "$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package(ziverer) failed"; }
cmake --build "$work/consumer" > "$work/consumer_build.log" 2>&1 || { cat "$work/consumer_build.log"; fail "cannot build with ziverer::ziverer"; }
LD_LIBRARY_PATH=$prefix/lib "$work/consumer/caller" || fail "the program built with find_package failed"
echo "install test: all checks passed"
