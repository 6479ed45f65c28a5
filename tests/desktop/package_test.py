#!/usr/bin/env python3
"""Checks the Debian package: control fields, every file at its place with its
mode, and the desktop files naming one id. Usage: package_test.py DEB APP_ID"""

import gzip
import re
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

DEB = Path(sys.argv[1]) if len(sys.argv) > 1 else None
APP_ID = sys.argv[2] if len(sys.argv) > 2 else ""
ICON_SIZES = (16, 32, 48, 64, 128)
PROGRAM, DATA, MANPAGE, ICON = "program", "data", "gzip", "icon"


def expected_files():
    """Every file the package must hold, and nothing else, with its kind."""
    files = {
        "usr/bin/quiz": PROGRAM,
        "usr/bin/quiz-text": PROGRAM,
        f"usr/share/applications/{APP_ID}.desktop": DATA,
        f"usr/share/metainfo/{APP_ID}.metainfo.xml": DATA,
        "usr/share/man/man1/quiz.1.gz": MANPAGE,
        "usr/share/man/man1/quiz-text.1.gz": MANPAGE,
        "usr/share/doc/quiz/copyright": DATA,
        "usr/share/doc/quiz/changelog.gz": MANPAGE,
    }
    for size in ICON_SIZES:
        files[f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = ICON
    return files


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.root = Path(cls.scratch.name)
        subprocess.run(["dpkg-deb", "-x", DEB, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", DEB, name], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_control_fields(self):
        for name, pattern in [
            ("Package", r"quiz"),
            ("Version", r"1\.0\.0"),
            ("Architecture", re.escape(subprocess.run(
                ["dpkg", "--print-architecture"], check=True,
                capture_output=True, text=True).stdout.strip())),
            # From the libraries the programs link against...
            ("Depends", r".*\blibqt6widgets6\b.*"),
            ("Depends", r".*\blibstdc\+\+6\b.*"),
            # ...and what they load at run time.
            ("Depends", r".*\bqt6-qpa-plugins\b.*"),
            ("Depends", r".*fonts-noto-cjk \| fonts-wqy-microhei \| fonts-wqy-zenhei.*"),
            # Qt's Wayland plugin: a Wayland session without Xwayland needs it.
            ("Recommends", r"qt6-translations-l10n, qt6-wayland"),
        ]:
            with self.subTest(field=name, pattern=pattern):
                self.assertRegex(self.field(name), rf"^(?:{pattern})$")

    def test_every_file_at_its_place(self):
        expected = expected_files()
        found = {str(p.relative_to(self.root)) for p in self.root.rglob("*")
                 if not p.is_dir()}
        self.assertEqual(sorted(found), sorted(expected))
        for path, kind in expected.items():
            with self.subTest(path=path):
                file = self.root / path
                mode = stat.S_IMODE(file.lstat().st_mode)
                self.assertTrue(stat.S_ISREG(file.lstat().st_mode))
                self.assertEqual(oct(mode), "0o755" if kind == PROGRAM else "0o644")
                data = file.read_bytes()
                if kind == PROGRAM:
                    self.assertEqual(data[:4], b"\x7fELF")
                    sections = subprocess.run(["readelf", "-S", "-W", file], check=True,
                                              capture_output=True, text=True).stdout
                    self.assertNotIn(".symtab", sections, "not stripped")
                    self.assertNotIn(".debug_info", sections, "not stripped")
                elif kind == MANPAGE:
                    # gzip -n: no file name, no time stamp.
                    self.assertEqual(data[:2], b"\x1f\x8b")
                    self.assertEqual(data[3] & 0x08, 0, "stores a file name")
                    self.assertEqual(data[4:8], b"\0\0\0\0", "stores a time stamp")
                    self.assertTrue(gzip.decompress(data))
                elif kind == ICON:
                    size = int(re.search(r"/(\d+)x\1/", path).group(1))
                    self.assertEqual(png_size(data), (size, size))

    def test_desktop_files_share_the_id(self):
        entry = (self.root / f"usr/share/applications/{APP_ID}.desktop").read_text("utf-8")
        for line in [f"Icon={APP_ID}", "Exec=quiz", "Terminal=false", "Categories=Education;"]:
            with self.subTest(line=line):
                self.assertIn(line, entry.splitlines())
        info = ET.parse(self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml").getroot()
        self.assertEqual(info.findtext("id"), APP_ID)
        self.assertEqual(info.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual([r.get("version") for r in info.iter("release")], ["1.0.0"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
