#!/usr/bin/env python3
"""check_resources.py OBJDUMP QUIZ_EXE

Reads quiz.exe as a file: a 32-bit x86 GUI program of at most 256 KiB that
imports only Windows' own DLLs, with the version record, the icon group and
the manifest it must carry. Uses binutils' objdump and icoutils' wrestool and
icotool; the version record is parsed here.
"""

import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

MAX_SIZE = 256 * 1024
IMPORTS = {"GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "USER32.dll"}
STRINGS = {
    "CompanyName": "澄枫学苑",
    "FileVersion": "1.00",
    "InternalName": "quiz",
    "OriginalFilename": "quiz.exe",
    "ProductName": "红楼梦知识测试",
    "ProductVersion": "1.00",
}
ICONS = [(32, 32, 1), (32, 32, 4), (16, 16, 4)]  # width, height, bits a pixel
TRANSLATION = struct.pack("<HH", 0x0804, 1200)   # Chinese (PRC), UTF-16

failures = []


def check(holds, what):
    print(("ok: " if holds else "FAIL: ") + what)
    if not holds:
        failures.append(what)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def version_node(data, offset):
    """One node of a VS_VERSIONINFO tree: key, value bytes, children."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length  # text counts in WCHARs
    value = data[position:position + value_size]
    position = (position + value_size + 3) & ~3
    children = []
    while position < end:
        child = version_node(data, position)
        children.append(child)
        position = (child[3] + 3) & ~3
    return key, value, children, end


def check_pe(objdump, exe):
    size = exe.stat().st_size
    check(size <= MAX_SIZE, f"size {size} bytes, at most {MAX_SIZE}")
    header = run(objdump, "-f", str(exe)).decode()
    check("file format pei-i386" in header and "architecture: i386" in header, "PE image for i386")
    private = run(objdump, "-p", str(exe)).decode()
    check(re.search(r"^Magic\s+010b\s+\(PE32\)", private, re.M) is not None, "PE32 (32-bit)")
    check(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", private, re.M) is not None,
          "GUI subsystem")
    check(re.search(r"^Time/Date\s+Thu Jan  1 00:00:00 1970", private, re.M) is not None,
          "no time stamp in the PE header")
    imports = set(re.findall(r"DLL Name: (\S+)", private))
    check(imports == IMPORTS, f"imports exactly {sorted(IMPORTS)}: {sorted(imports)}")


def check_version(exe, work):
    out = work / "version.bin"
    run("wrestool", "-x", "--raw", "--type=16", "--name=1", "-o", str(out), str(exe))
    data = out.read_bytes()
    key, fixed, children, _ = version_node(data, 0)
    check(key == "VS_VERSION_INFO" and len(fixed) == 52, "version record present")
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, file_os, file_type,
     _, _, _) = struct.unpack("<13I", fixed)
    check(signature == 0xFEEF04BD, "fixed file info signature")
    check((file_ms, file_ls) == (0x00010000, 0), "fixed file version 1.0.0.0")
    check((product_ms, product_ls) == (0x00010000, 0), "fixed product version 1.0.0.0")
    check((file_os, file_type) == (0x40004, 1), "an application for 32-bit Windows")
    blocks = {child[0]: child for child in children}
    check(sorted(blocks) == ["StringFileInfo", "VarFileInfo"], "StringFileInfo and VarFileInfo")
    tables = blocks["StringFileInfo"][2]
    check([table[0] for table in tables] == ["080404b0"], "one string table, 080404b0")
    strings = {name: value.decode("utf-16-le").rstrip("\0") for name, value, _, _ in tables[0][2]}
    check(strings == STRINGS, f"version strings {strings}")
    variables = blocks["VarFileInfo"][2]
    check([(v[0], v[1]) for v in variables] == [("Translation", TRANSLATION)],
          "Translation 0x0804, 1200")


def check_languages(exe):
    listing = run("wrestool", "-l", str(exe)).decode()
    languages = set(re.findall(r"--language=(\d+)", listing))
    check(languages == {"2052"}, f"every resource in Chinese (PRC), 2052: {sorted(languages)}")


def check_icons(exe, work):
    groups = run("wrestool", "-l", "--type=14", str(exe)).decode().strip().splitlines()
    check(len(groups) == 1 and "--name=1 " in groups[0] + " ", f"one icon group, number 1: {groups}")
    icon = work / "quiz.ico"
    run("wrestool", "-x", "--type=14", "--name=1", "-o", str(icon), str(exe))
    listing = run("icotool", "-l", str(icon)).decode()
    images = [(int(w), int(h), int(b)) for w, h, b in re.findall(
        r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", listing)]
    check(images == ICONS, f"icon images (width, height, bits) {images}")


def check_manifest(exe, work):
    out = work / "manifest.xml"
    run("wrestool", "-x", "--raw", "--type=24", "--name=1", "-o", str(out), str(exe))
    manifest = out.read_text(encoding="utf-8")
    check(re.search(r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"',
                    manifest) is not None, "manifest: common controls 6")
    check("<dpiAware" in manifest and "<dpiAwareness" in manifest, "manifest: DPI aware")
    check(manifest.count("<supportedOS ") == 4, "manifest: Windows 7 to 11 supported")


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    objdump, exe = sys.argv[1], Path(sys.argv[2])
    try:
        with tempfile.TemporaryDirectory() as work:
            check_pe(objdump, exe)
            check_languages(exe)
            check_version(exe, Path(work))
            check_icons(exe, Path(work))
            check_manifest(exe, Path(work))
    except (OSError, subprocess.CalledProcessError, struct.error, KeyError, IndexError) as error:
        print(f"FAIL: cannot read the resources: {error}")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
