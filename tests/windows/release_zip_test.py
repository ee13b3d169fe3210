"""The Windows release zips: what each holds, and that its LICENSES.txt
has the notice of every part its link put into magic_pink.exe.

The parts are read here from the link's map on their own, and each is
checked against the text its owner ships: the project's LICENSE, the
copyright file of Debian's Allegro, or that of the Debian package dpkg
says the file came from. Mutilated copies of a real LICENSES.txt must
fail the same check.

    release_zip_test.py LICENSE BUILD_DIR...
"""

import re
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

ENTRIES = ["magic_pink.exe", "magic_pink.bmp", "README.txt", "LICENSES.txt"]

# What the notice of each kind of part must say, beyond holding its
# owner's whole copyright file: so a notice of the wrong package is caught.
EXPECTED_WORDS = [
    (re.compile(r"^liballeg(-debug-static)?\.a$"), "Allegro is gift-ware"),
    (re.compile(r"^(libgcc|libgcc_eh|libstdc\+\+)\.a$|^crt(begin|end)\.o$"),
     "GCC RUNTIME LIBRARY EXCEPTION"),
    (re.compile(r"^libpthread\.a$"), "mingw-w64-libraries/winpthreads"),
    (re.compile(r"^(libmingw32|libmingwex|libmsvcrt)\.a$|^crt2\.o$"), "the mingw-w64 project"),
    (re.compile(r"\.obj$"), "Copyright (c) 2026 the magic_pink developers"),
]


def linked_files(build_dir):
    """Every file that put code into the .exe, as (path, name): the
    archives members were taken from, and the object files loaded whole.
    The build's own archives but Allegro's are the program's, each member
    named as its source; their path is "program"."""
    files, in_members = set(), False
    allegro = build_dir.resolve() / "allegro-windows"
    for line in (build_dir / "magic_pink.map").read_text().splitlines():
        if line.startswith("Archive member included"):
            in_members = True
        elif line.startswith(("Discarded input sections", "Memory Configuration")):
            in_members = False
        elif in_members and (m := re.match(r"([^ (][^(]*)\(([^)]*)\)", line)):
            archive, member = m.groups()
            real = (build_dir / archive).resolve()
            if real.is_relative_to(build_dir.resolve()) and not real.is_relative_to(allegro):
                files.add(("program", member))
            else:
                files.add((archive, real.name))
        elif m := re.match(r"LOAD (.*\.o)$", line):
            files.add((m.group(1), Path(m.group(1)).name))
    return files


def packages_of(paths):
    """The Debian package of each path, from one dpkg -S: each call reads
    the whole package database."""
    found = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True).stdout
    owners = {}
    for line in found.splitlines():
        # "package: path", or "package:architecture: path"
        if m := re.match(r"([^:, ]+)(:[^:]+)?: (/.*)$", line):
            owners[m.group(3)] = m.group(1)
    return owners


def owner_texts(files, build_dir, license_path):
    """The text that must cover each linked file, from whoever ships it."""
    allegro = build_dir.resolve() / "allegro-windows"
    real = {path: (build_dir / path).resolve() for path, _ in files if path != "program"}
    packages = packages_of(sorted({str(r) for r in real.values() if not r.is_relative_to(allegro)}))
    texts = []
    for path, name in sorted(files):
        if path == "program":
            text = license_path.read_text()
        elif real[path].is_relative_to(allegro):
            text = Path("/usr/share/doc/liballegro4.4/copyright").read_text()
        elif str(real[path]) in packages:
            text = Path(f"/usr/share/doc/{packages[str(real[path])]}/copyright").read_text()
        else:
            raise AssertionError(f"no Debian package owns {real[path]}")
        texts.append((name, text))
    return texts


def sections(licenses):
    """LICENSES.txt's sections as (files linked, licence text); a section
    that shares an earlier one's text is given that text."""
    by_path, result = {}, []
    for block in licenses.replace("\r\n", "\n").split("\n\n---- ")[1:]:
        m = re.match(r"[^\n]*\n---- Linked: ([^\n]*)\n---- Licence: ([^\n]*)\n", block)
        if not m:
            raise AssertionError(f"a section without its Linked and Licence lines: {block[:80]!r}")
        files, source = m.group(1).split(", "), m.group(2)
        if same := re.match(r"the same copyright file as above \((.*)\)$", source):
            text = by_path.get(same.group(1), "")
        else:
            text = by_path[source] = block[m.end():]
        result.append((files, text))
    return result


def missing_notices(licenses, parts):
    """What `licenses` lacks for `parts`, a list of (file name, the text
    that must cover it); empty when each part has its notice."""
    problems = []
    try:
        found = sections(licenses)
    except AssertionError as e:
        return [str(e)]
    for name, text in parts:
        covering = [t for files, t in found if name in files]
        if not covering:
            problems.append(f"{name} is in the link, and no section lists it")
            continue
        if text.strip() not in covering[0]:
            problems.append(f"{name}'s section lacks its owner's licence text")
        for pattern, words in EXPECTED_WORDS:
            if pattern.search(name) and words not in covering[0]:
                problems.append(f"{name}'s section doesn't say {words!r}")
    return problems


def zip_of(build_dir):
    """Where scripts/build-windows.sh leaves the build's zip."""
    name = (build_dir / "release-name.txt").read_text().strip()
    return build_dir.parent / "dist" / f"{name}.zip"


class ReleaseZipTest(unittest.TestCase):
    license_path = None
    build_dirs = []

    _releases = None

    def releases(self):
        """Each zip with its parts, read once for the tests."""
        if ReleaseZipTest._releases is None:
            ReleaseZipTest._releases = []
            for build_dir in self.build_dirs:
                parts = owner_texts(linked_files(build_dir), build_dir, self.license_path)
                ReleaseZipTest._releases.append((zip_of(build_dir), parts))
        return ReleaseZipTest._releases

    def test_each_zip_holds_the_release_files(self):
        for zip_path, _ in self.releases():
            with self.subTest(zip=zip_path.name), zipfile.ZipFile(zip_path) as z:
                self.assertEqual(z.namelist(), ENTRIES)

    def test_each_zip_holds_what_its_build_made(self):
        """The tests bring each build up to date first; a zip whose files
        are not its build's release/ was packed before the build's last
        change."""
        for build_dir in self.build_dirs:
            zip_path = zip_of(build_dir)
            with self.subTest(zip=zip_path.name), zipfile.ZipFile(zip_path) as z:
                stale = [entry for entry in ENTRIES
                         if z.read(entry) != (build_dir / "release" / entry).read_bytes()]
                self.assertEqual(stale, [], f"{zip_path} is older than {build_dir}'s release/: "
                                 "scripts/build-windows.sh packs it again")

    def test_every_linked_part_has_its_notice(self):
        for zip_path, parts in self.releases():
            with self.subTest(zip=zip_path.name), zipfile.ZipFile(zip_path) as z:
                names = [name for name, _ in parts]
                # The parts the link is known to need, so that a map read
                # wrongly can't pass with too few.
                for needed in ["liballeg.a", "libstdc++.a", "libgcc.a", "libmingwex.a",
                               "libpthread.a", "crt2.o", "main.cpp.obj"]:
                    self.assertIn(needed, names)
                licenses = z.read("LICENSES.txt").decode()
                self.assertEqual(missing_notices(licenses, parts), [])

    def test_a_licenses_file_missing_a_notice_is_caught(self):
        zip_path, parts = self.releases()[0]
        with zipfile.ZipFile(zip_path) as z:
            licenses = z.read("LICENSES.txt").decode()
        gcc_text = dict(parts)["libgcc.a"].strip().replace("\n", "\r\n")
        allegro_text = dict(parts)["liballeg.a"].strip().replace("\n", "\r\n")
        mutilations = [
            ("a part left off its Linked line", "libpthread.a",
             lambda t: re.sub(r"(Linked: [^\r\n]*)libpthread\.a(, )?", r"\1", t)),
            ("the GCC runtime's text gone", "libgcc.a",
             lambda t: t.replace(gcc_text, "")),
            ("Allegro's text swapped for the project's own", "liballeg.a",
             lambda t: t.replace(allegro_text, dict(parts)["main.cpp.obj"])),
        ]
        for what, part, mutilate in mutilations:
            with self.subTest(what):
                changed = mutilate(licenses)
                self.assertNotEqual(changed, licenses)
                problems = missing_notices(changed, parts)
                self.assertTrue(any(p.startswith(part) for p in problems), problems)


if __name__ == "__main__":
    ReleaseZipTest.license_path = Path(sys.argv[1])
    ReleaseZipTest.build_dirs = [Path(d) for d in sys.argv[2:]]
    unittest.main(argv=sys.argv[:1], verbosity=2)
