#!/usr/bin/env bash
# Installs the release build into a temporary prefix and builds the README's sample (examples/installed/) against
# it as a separate project, once through the CMake package and once through pkg-config, then runs both programs.
# It first checks that the README shows the sample exactly as the file holds it.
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

say "Building the sample with find_package(pavlet)"
cmake -S "$sample" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/hello"

say "Building the sample with pkg-config"
pc=$(find "$work/prefix" -name pavlet.pc)
export PKG_CONFIG_PATH=${pc%/*}
read -ra flags <<<"$(pkg-config --cflags --libs pavlet)"
"${CXX:-c++}" "$sample/hello.cpp" "${flags[@]}" -o "$work/hello"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir pavlet) "$work/hello"
say "The installed package works"
