#!/usr/bin/env python3
"""Checks the calling conventions of a 32-bit Windows build: every source of its compilation database is read again by
Clang for the same target, with one warning turned on, as an error: a cast of a function to a pointer of another
calling convention. GCC calls such a cast compatible, and on 32-bit Windows the routine then pops the wrong number of
bytes on return; a routine that the system calls back (threads, waits, timers) must be declared WINAPI or CALLBACK
instead. Passing a routine of the wrong convention without a cast is an error of both compilers already.

    scripts/check_conventions.py build/windows32

The status is 1 when a source fails, and every failure is printed."""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

CHECK = ["-Wno-everything", "-Wcast-calling-convention", "-Werror=cast-calling-convention"]


def jobs():
    if os.environ.get("PAVLET_JOBS"):
        return int(os.environ["PAVLET_JOBS"])
    return os.cpu_count() or 1


def library_includes(compiler):
    """The C++ library folders of the MinGW compiler, which Clang does not find by itself under its -posix name."""
    listing = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="", capture_output=True, text=True)
    folders = re.search(r"#include <\.\.\.> search starts here:\n(.*?)End of search list", listing.stderr, re.S)
    return [line.strip() for line in folders.group(1).splitlines() if "/c++" in line] if folders else []


def compiler_words(entry):
    """The compiler and its arguments, without a launcher such as ccache in front."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    return words[1:] if Path(words[0]).name == "ccache" else words


def clang_command(entry, triple, includes):
    words = compiler_words(entry)
    command = ["clang++", f"--target={triple}", "-fsyntax-only", "-nostdinc++"]
    for folder in includes:
        command += ["-isystem", folder]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word in ("-c", "-MD", "-MMD") or word.startswith(("-W", "-O", "-fno-keep-inline")):
            continue
        else:
            command.append(word)
    return command + CHECK


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()
    cache = (build / "CMakeCache.txt").read_text()
    triple = re.search(r"^MINGW_TRIPLE:\w*=(\S+)", cache, re.M)
    if not triple or not triple.group(1).startswith("i686"):
        sys.exit(f"{build} is not a 32-bit Windows build")
    triple = triple.group(1)
    entries = [e for e in json.loads((build / "compile_commands.json").read_text()) if e["file"].endswith(".cpp")]
    if not entries:
        sys.exit(f"{build} has no C++ sources in its compilation database")
    includes = library_includes(compiler_words(entries[0])[0])

    def check(entry):
        result = subprocess.run(clang_command(entry, triple, includes), cwd=entry["directory"], capture_output=True,
                                text=True)
        return entry["file"], result.returncode, result.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs()) as pool:
        for source, status, errors in pool.map(check, entries):
            if status != 0:
                failed += 1
                print(f"{source}:\n{errors}", file=sys.stderr)
    print(f"Calling conventions of {len(entries)} sources of {build.name}: {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
