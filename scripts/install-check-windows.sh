#!/usr/bin/env bash
# Installs a Windows build into a temporary prefix and checks what a Windows host project gets there: pavlet.dll in
# bin/ with every DLL it imports either beside it or in the system, its import library, the public headers without
# the Linux layer's, the CMake package and pavlet.pc; each installed header then compiles alone. Last it builds the
# README's sample (examples/installed/) against the prefix with the same MinGW compiler, once through the CMake
# package and once through pkg-config, and runs both programs under Wine from the prefix's bin/.
#     scripts/install-check-windows.sh [BUILD]     (default: build/windows64, built already)
set -euo pipefail
source "$(dirname "$0")/common.sh"

build=$(cd "${1:-$PAVLET_ROOT/build/windows64}" && pwd)
triple=$(sed -n 's/^MINGW_TRIPLE:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $triple && -f $build/bin/pavlet.dll ]] || { echo "$build holds no Windows build of pavlet.dll" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pavlet-install-windows.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

say "Installing $build into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

say "Checking what the prefix holds"
faults=0
fault() {
    echo "  $*" >&2
    faults=$((faults + 1))
}
if ! diff <(cd "$PAVLET_ROOT/include" && find pavlet -name '*.h' -not -path '*/posix/*' | sort) \
    <(cd "$prefix/include" && find pavlet -name '*.h' | sort) >&2; then
    fault "the installed headers differ from include/ without posix/ (< missing, > extra)"
fi
for file in bin/pavlet.dll lib/libpavlet.dll.a lib/cmake/pavlet/pavletConfig.cmake lib/pkgconfig/pavlet.pc; do
    [[ -f $prefix/$file ]] || fault "$file is not installed"
done
# A DLL that is neither beside pavlet.dll nor one of the system's would stop every host from loading.
system32=${PAVLET_WINE_HOME:-$PAVLET_ROOT/build/wine}/prefix/drive_c/windows/system32
"$PAVLET_ROOT/scripts/wine.sh" cmd /c exit >/dev/null 2>&1 || true # makes the Wine prefix when there is none
imports=$("$triple-objdump" -p "$prefix/bin/pavlet.dll" | sed -n 's/^\s*DLL Name: //p')
for name in $imports; do
    [[ -f $prefix/bin/$name ]] && continue
    [[ -n $(find "$system32" -maxdepth 1 -iname "$name" -print -quit) ]] && continue
    fault "pavlet.dll imports $name, which is neither installed beside it nor a system DLL"
done
((faults == 0)) || exit 1
echo "  $(find "$prefix/include" -name '*.h' | wc -l) headers; pavlet.dll imports" \
    "$(find "$prefix/bin" -mindepth 1 -not -name pavlet.dll -printf '%f ')from beside it" >&2

# Each installed header alone, as the first include of a host's file: none may need the headers left out.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
read -ra cflags <<<"$(pkg-config --cflags pavlet)"
say "Compiling each installed header alone with $triple"
(cd "$prefix/include" && find pavlet -name '*.h' | sort) |
    (cd "$work" && xargs -P "$(pavlet_jobs)" -I{} "$triple-g++-posix" -x c++ -fsyntax-only -Wall -Wextra -Wshadow \
        -Wnon-virtual-dtor -Werror "${cflags[@]}" -include {} /dev/null) ||
    { echo "  a header above does not compile alone with $triple" >&2; exit 1; }

say "Building the sample with find_package(pavlet) and $triple"
cmake -S "$PAVLET_ROOT/examples/installed" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$PAVLET_ROOT/cmake/mingw.cmake" -DMINGW_TRIPLE="$triple" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
cp "$work/cmake/hello.exe" "$prefix/bin/"
"$PAVLET_ROOT/scripts/wine.sh" "$prefix/bin/hello.exe"

say "Building the sample with pkg-config and $triple"
read -ra flags <<<"$(pkg-config --cflags --libs pavlet)"
"$triple-g++-posix" -O2 "$PAVLET_ROOT/examples/installed/hello.cpp" "${flags[@]}" -o "$prefix/bin/hello-pc.exe"
"$PAVLET_ROOT/scripts/wine.sh" "$prefix/bin/hello-pc.exe"
say "The installed Windows package works"
