#!/usr/bin/env bash
# Installs the release build into a temporary prefix and checks what it holds: every public header, the library
# under its versioned names with the major version as its SONAME, the CMake package and the pkg-config file. Each
# installed header then compiles alone, with GCC and with Clang, as the first include of a host's file. Last it
# builds the README's sample (examples/installed/) against the prefix as a separate project, once through the CMake
# package and once through pkg-config, then runs both programs. It first checks that the README shows the sample
# exactly as the file holds it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

sample=$PAVLET_ROOT/examples/installed
work=$(mktemp -d "${TMPDIR:-/tmp}/pavlet-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The README's code block that follows the line naming the sample's file.
awk '/examples\/installed\/hello\.cpp/ {named = 1} named && /^```/ {if (inside) exit; inside = 1; next} inside' \
    "$PAVLET_ROOT/README.md" >"$work/readme.cpp"
if ! diff -u "$sample/hello.cpp" "$work/readme.cpp" >&2; then
    echo "The README's sample differs from examples/installed/hello.cpp (shown above)." >&2
    exit 1
fi

pavlet_install_packages build
pavlet_build release
say "Installing into $work/prefix"
cmake --install "$PAVLET_ROOT/build/release" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix

say "Checking what the prefix holds"
faults=0
fault() {
    echo "  $*" >&2
    faults=$((faults + 1))
}
if ! diff <(cd "$PAVLET_ROOT/include" && find pavlet -name '*.h' | sort) \
    <(cd "$prefix/include" && find pavlet -name '*.h' | sort) >&2; then
    fault "the installed headers differ from include/ (< missing, > extra)"
fi
version=$(sed -n 's/^project(pavlet VERSION \([0-9.]*\).*/\1/p' "$PAVLET_ROOT/CMakeLists.txt")
libdir=$(dirname "$(find "$prefix" -name "libpavlet.so.$version")")
[[ -f $libdir/libpavlet.so.$version ]] || fault "libpavlet.so.$version is not installed"
soname=$(readelf -d "$libdir/libpavlet.so.$version" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == "libpavlet.so.${version%%.*}" ]] || fault "the library's SONAME is '$soname', not libpavlet.so.${version%%.*}"
[[ $(readlink "$libdir/libpavlet.so.${version%%.*}") == "libpavlet.so.$version" ]] ||
    fault "libpavlet.so.${version%%.*} does not lead to libpavlet.so.$version"
[[ $(readlink "$libdir/libpavlet.so") == "libpavlet.so.${version%%.*}" ]] ||
    fault "libpavlet.so does not lead to libpavlet.so.${version%%.*}"
for file in cmake/pavlet/pavletConfig.cmake cmake/pavlet/pavletConfigVersion.cmake pkgconfig/pavlet.pc; do
    [[ -f $libdir/$file ]] || fault "$file is not installed beside the library"
done
((faults == 0)) || exit 1
echo "  $(find "$prefix/include" -name '*.h' | wc -l) headers, $soname -> libpavlet.so.$version," \
    "the CMake package and pavlet.pc" >&2

# One translation unit per header, with the flags that pkg-config hands a host and the library's own warnings; run
# from the work folder, so that nothing outside the prefix can be picked up.
export PKG_CONFIG_PATH=$libdir/pkgconfig
read -ra cflags <<<"$(pkg-config --cflags pavlet)"
for compiler in g++ clang++; do
    say "Compiling each installed header alone with $compiler"
    (cd "$prefix/include" && find pavlet -name '*.h' | sort) |
        (cd "$work" && xargs -P "$(pavlet_jobs)" -I{} "$compiler" -x c++ -fsyntax-only -Wall -Wextra -Wshadow \
            -Wnon-virtual-dtor -Werror "${cflags[@]}" -include {} /dev/null) ||
        { echo "  a header above does not compile alone with $compiler" >&2; exit 1; }
done

say "Building the sample with find_package(pavlet)"
cmake -S "$sample" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/hello"

say "Building the sample with pkg-config"
read -ra flags <<<"$(pkg-config --cflags --libs pavlet)"
"${CXX:-c++}" "$sample/hello.cpp" "${flags[@]}" -o "$work/hello"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir pavlet) "$work/hello"
say "The installed package works"
