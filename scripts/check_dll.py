#!/usr/bin/env python3
"""Checks a Windows build's pavlet.dll: that it exports what hosts link against, Version under its plain name, and
carries the library's string table and version resource; and that the build's host programs import it.

    scripts/check_dll.py build/windows32 [build/windows64 ...]

It reads the DLL with the MinGW binutils of its own architecture and prints what it found; the status is 1 when
anything is missing."""

import re
import struct
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACK = ROOT / "src" / "resources" / "library.pack"
VERSION_TEXT = "5.12.0157"

# The classes that hosts create or derive from, and the free functions that they call. (GetLocalMachineMac is left
# out: hosts have GetLocalMachineUniMac, and the DLL exports the other only for the project's own tests.)
CLASSES = """
    CRegistry CTextMapper CTaskScheduler
    CIOCPSvrModel CIOCPConnect CIOCPConnectAutoRelease CIpRangeSet CIpDeferBook CIpAddrBook CMacAddrBook
    CLoggerSvc CLoggerOutputBase CLoggerWrite CLoggerTxtWrite CLoggerStdTxtWrite CLoggerApiTxtWrite
    CVoraCliModel CVoraPeer CVoraClient CVoraJob CEventWaitSvc CSiteFinder TAsyncSocket TSocket CPlexSock
    CPlexSockModel CInetSocket CFTPSocket
    CADODatabase CADORecordset CADOCommand CADOParameter CADOInputParameter CADOOutputParameter
    CADOReturnParameter CADOReturnValue CADOException CJetEngine CAdomd
    CHtmlParser CHtmlTokenOption CHtmlElemTree CFreeTable CFreeTableList CXLS
    TPavStr TTree TRsa TCipherRender TBlockPool TFixedAlloc
""".split()
FUNCTIONS = """
    SocketStartup SocketCleanup LookupHostIp GetLocalMachineIp GetAdapterInfo IsLocalMachineIp
    GetLocalMachineMacNetbeui GetLocalMachineUniMac GetLocalMachineUniMacWithIP IpFakeMac
    GetMachineId
    GetCpuUsage GetMemUsage GetOsVer GetOsVerEx GetTcpHalfOpenLimits
    ReadTextFile ReadBinaryFile WriteBinaryFile EnumWordKeyToArray EnumDwordKeyToArray SortWordEnumKey
    GetNetUseStatus NetUseReconnect GetRemovableFileStatus RemovableFileReconnect RemovableFileVerifyReconnect
    VersionWordString FloatVersionToWord WritePrivateProfileInt SetStringToClipboard GetStringFromClipboard
    SetBitmapToClipboard
    ReadPhysicalDiskSerialNumber ReadCpuInfo ReadBiosReleaseDate ReadBiosInfo
    GetTextMapper pavSetLangId adoThrowADOException adoEnableADOExceptionMessageBox
    SafeSprintf GetNowMillis ReportVerify
""".split()
# Looked up by name with GetProcAddress, so no decoration of any calling convention may change them.
PLAIN_NAMES = ["Version"]

MACHINES = {0x14C: "i686-w64-mingw32", 0x8664: "x86_64-w64-mingw32"}


def machine_of(path):
    data = path.read_bytes()[:4096]
    (header,) = struct.unpack_from("<I", data, 0x3C)
    (machine,) = struct.unpack_from("<H", data, header + 4)
    return machine


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, capture_output=True, text=True, check=True).stdout


def export_names(triple, dll):
    dump = run(f"{triple}-objdump", "-p", str(dll))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return []
    names = []
    for line in table[1].splitlines()[1:]:
        found = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not found:
            break
        names.append(found.group(1))
    return names


def imported_dlls(triple, program):
    return set(re.findall(r"DLL Name: (\S+)", run(f"{triple}-objdump", "-p", str(program))))


def unescape_rc(text):
    """The text of a string literal as windres writes it back."""
    escapes = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "a": "\a"}

    def one(match):
        code = match.group(1)
        if code[0] == "x":
            return chr(int(code[1:], 16))
        if code[0].isdigit():
            return chr(int(code, 8))
        return escapes.get(code, code)

    return re.sub(r'\\(x[0-9a-fA-F]{1,4}|[0-7]{1,3}|.)', one, text.replace('""', '"'))


def pack_strings():
    """The pack's strings by id; the pack writes \\n, \\r, \\t and \\\\ as the resource script would."""
    strings = {}
    for line in PACK.read_text(encoding="utf-8").splitlines():
        found = re.match(r"STRING (\d+) (.*)$", line)
        if found:
            strings[int(found.group(1))] = unescape_rc(found.group(2).replace('"', '""'))
    return strings


def resource_strings(script):
    strings = {}
    for found in re.finditer(r'^\s*(\d+),\s*L?"((?:[^"]|"")*)"\s*$', script, re.M):
        strings[int(found.group(1))] = unescape_rc(found.group(2))
    return strings


class Report:
    def __init__(self, name):
        self.name = name
        self.faults = []

    def expect(self, condition, fault):
        if not condition:
            self.faults.append(fault)

    def print(self, summary):
        for fault in self.faults:
            print(f"  {self.name}: {fault}")
        print(f"  {self.name}: {'FAILED' if self.faults else 'ok'} ({summary})")


def check_exports(report, names, demangled):
    for plain in PLAIN_NAMES:
        report.expect(plain in names, f"{plain} is not exported under its plain name")
        decorated = [n for n in names if n != plain and re.fullmatch(rf"_?{plain}(@\d+)?", n)]
        report.expect(not decorated, f"{plain} is exported decorated as {decorated}")
    for name in CLASSES:
        members = [d for d in demangled if d.startswith(f"{name}::") or d.endswith(f" for {name}")]
        report.expect(members, f"class {name} has no exported member")
    for name in FUNCTIONS:
        report.expect(any(d == name or d.startswith(f"{name}(") for d in demangled), f"function {name} is missing")


def check_resources(report, script):
    report.expect("LANGUAGE 4, 2" in script, "the resources are not in language 2052 (Chinese, PRC)")
    wanted = pack_strings()
    found = resource_strings(script)
    missing = sorted(set(wanted) - set(found))
    report.expect(not missing, f"string ids missing from the string table: {missing[:10]}")
    differing = [i for i in wanted if i in found and found[i] != wanted[i]]
    report.expect(not differing, f"strings that differ from the pack: {differing[:10]}")
    version = re.search(r"VERSIONINFO(.*?)^END", script, re.S | re.M)
    report.expect(version, "there is no version resource")
    if version:
        block = version.group(1)
        for key, value in [("FileVersion", VERSION_TEXT), ("ProductName", "pavlet.dll"),
                           ("OriginalFilename", "pavlet.dll")]:
            report.expect(f'VALUE "{key}", "{value}"' in block, f'the version resource lacks {key} "{value}"')
    return len(found)


def check_build(build):
    bin_folder = Path(build) / "bin"
    dll = bin_folder / "pavlet.dll"
    report = Report(str(dll))
    if not dll.is_file():
        report.expect(False, "not built")
        report.print("nothing to read")
        return False
    triple = MACHINES[machine_of(dll)]
    names = export_names(triple, dll)
    demangled = run(f"{triple}-c++filt", "--no-strip-underscore", stdin="\n".join(names) + "\n").splitlines()
    check_exports(report, names, demangled)
    strings = check_resources(report, run(f"{triple}-windres", "-i", str(dll), "-O", "rc"))
    hosts = sorted(p for p in bin_folder.glob("*.exe"))
    report.expect(hosts, "no host program was built beside it")
    for host in hosts:
        report.expect("pavlet.dll" in imported_dlls(triple, host), f"{host.name} does not import pavlet.dll")
        report.expect(machine_of(host) == machine_of(dll), f"{host.name} is not built for the DLL's machine")
    report.print(f"{triple}, {len(names)} exports, {strings} strings, {len(hosts)} hosts linked against it")
    return not report.faults


def main(builds):
    if not builds:
        print(__doc__, file=sys.stderr)
        return 2
    results = [check_build(build) for build in builds]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
