#!/usr/bin/env bash
# Installs the Debian packages that a task needs and that are missing, and names those it cannot install.
#     scripts/packages.sh build test        # the groups to install; see below
#     scripts/packages.sh --dry-run GROUP.. # names the missing packages and the command that would install them
#     scripts/packages.sh --help            # the groups and their packages
# Sourced by the other scripts; run alone, it installs the groups named on its command line.
set -euo pipefail

declare -A PAVLET_PACKAGES=(
    # Compiling the library and the examples.
    [build]="cmake ninja-build g++ pkg-config ccache zlib1g-dev libicu-dev unixodbc-dev locales"
    # The tests, their sanitizers and the fuzzers.
    [test]="googletest libgtest-dev libgmock-dev clang llvm libclang-rt-dev clang-format clang-tidy libxml2-utils"
    # Database tests: SQLite through ODBC, and a PostgreSQL server that the tests start themselves.
    [database]="sqlite3 libsqliteodbc odbc-postgresql postgresql"
    # Real peers that the network tests start on loopback.
    [peers]="nginx-light python3-pyftpdlib vsftpd tinyproxy microsocks dante-server"
    # The yardsticks of the benchmarks.
    [bench]="libbenchmark-dev libssl-dev libxml2-dev curl libasio-dev"
    # The Windows builds, Wine's two loaders to run their tests, and Python for the check of the DLLs. A package named
    # with an architecture (wine32:i386) has that architecture added to dpkg's before the install.
    [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine64 wine32:i386 python3"
)

pavlet_missing_packages() {
    local group package
    for group in "$@"; do
        for package in ${PAVLET_PACKAGES[$group]}; do
            dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
        done
    done | sort -u
}

# The architectures that the packages named ask for (wine32:i386) and that dpkg does not know yet.
pavlet_foreign_architectures() {
    local known package
    known=" $(dpkg --print-architecture 2>/dev/null) $(dpkg --print-foreign-architectures 2>/dev/null | tr '\n' ' ') "
    for package in "$@"; do
        if [[ $package == *:* && $known != *" ${package##*:} "* ]]; then echo "${package##*:}"; fi
    done | sort -u
}

pavlet_install_packages() {
    local missing
    missing=$(pavlet_missing_packages "$@")
    [[ -z $missing ]] && return 0
    echo "Installing the missing packages for $*:" $missing >&2
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    # sudo -v asks for the password once, where one is needed and a terminal is there to ask on.
    if ! command -v apt-get >/dev/null || { ((${#sudo[@]})) && ! { command -v sudo >/dev/null && sudo -v; }; }; then
        echo "Cannot install packages here. Please install:" $missing >&2
        return 1
    fi
    # Packages that start a daemon when installed must not leave it running.
    local policy=/usr/sbin/policy-rc.d created=
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod +x "$policy"
        created=1
    fi
    local status=0 arch
    # A package of another architecture installs only once dpkg knows that architecture; apt-get update then
    # fetches its lists.
    for arch in $(pavlet_foreign_architectures $missing); do
        echo "Adding the $arch architecture to dpkg's" >&2
        "${sudo[@]}" dpkg --add-architecture "$arch" || status=$?
    done
    # sudo clears the environment, so the front end is named on its command line.
    local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
    if ((status == 0)); then
        { "${apt[@]}" update -q && "${apt[@]}" install -y -q --no-install-recommends $missing; } >&2 || status=$?
    fi
    [[ -n $created ]] && "${sudo[@]}" rm -f "$policy"
    if [[ $status -ne 0 ]]; then
        echo "Could not install:" $(pavlet_missing_packages "$@") >&2
        return 1
    fi
}

pavlet_packages_usage() {
    local group
    echo "usage: packages.sh [--dry-run] [GROUP...]    (default: build)"
    echo "Installs the missing Debian packages of each group, through sudo when not run as root."
    for group in build test database peers bench windows; do
        printf '  %-9s %s\n' "$group" "${PAVLET_PACKAGES[$group]}"
    done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    dry_run=
    case ${1:-} in
    -h | --help) pavlet_packages_usage; exit 0 ;;
    -n | --dry-run) dry_run=1; shift ;;
    esac
    groups=("${@:-build}")
    for group in "${groups[@]}"; do
        if [[ -z ${PAVLET_PACKAGES[$group]+set} ]]; then
            echo "packages.sh: unknown group or option $group" >&2
            pavlet_packages_usage >&2
            exit 2
        fi
    done
    if [[ -n $dry_run ]]; then
        missing=$(pavlet_missing_packages "${groups[@]}")
        if [[ -z $missing ]]; then
            echo "Nothing to install: every package of ${groups[*]} is installed."
        else
            as_root=
            [[ $(id -u) -ne 0 ]] && as_root="sudo "
            for arch in $(pavlet_foreign_architectures $missing); do
                echo "Would run: ${as_root}dpkg --add-architecture $arch"
            done
            echo "Would run: ${as_root}env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends" \
                $missing
        fi
        exit 0
    fi
    pavlet_install_packages "${groups[@]}"
fi
