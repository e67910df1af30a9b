#!/usr/bin/env python3
"""make_zip_fixtures.py OUTDIR

Archives of real writers, made on the build machine so that the tests of
every system read the same ones (the Windows tests cannot run the writers):

  infozip.zip   Info-ZIP zip of bin/tool (0755) and docs/readme.txt
                (40000 "r", written at 1500000000)
  package.zip   Info-ZIP zip of Kestrune.exe ("program", 0755),
                data/maps/first.map (70000 "m", written at 1600000000) and
                the empty folder data/empty
  writers/NAME.zip, writers/NAME.unzip/
                one tree of what packages hold (nested and empty folders, an
                empty file, text, noise, a large file, an executable and a
                read-only file, each with a time of its own) written by
                Info-ZIP zip, bsdtar, 7-Zip and Python's zipfile, and what
                Info-ZIP unzip makes of each archive

zip, bsdtar, 7z and unzip are taken from PATH. They all run in the time zone
of the zip tests (KST-9), as the DOS times of the archives are local times.
"""

import os
import random
import shutil
import subprocess
import sys
import time
import zipfile


def write(root, relative, content, mode=None, time=None):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    if mode is not None:
        os.chmod(path, mode)
    if time is not None:
        os.utime(path, (time, time))


def text(lines, seed):
    return "".join("line %d\n" % (line * 7919 + seed) for line in range(lines)).encode()


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def run(command, folder):
    subprocess.run(command, cwd=folder, check=True, shell=isinstance(command, str), timeout=300,
                   stdout=subprocess.DEVNULL)


def tree(src):
    time = 1500000000
    for relative, content, mode in [
        ("bin/tool", b"#!/bin/sh\necho tool\n", 0o755),
        ("bin/empty", b"", None),
        ("docs/readme.txt", text(2000, 3), None),
        ("docs/deep/er/notes.txt", text(40, 4), None),
        ("data/noise.bin", noise(300000, 1), None),
        ("data/large.pak", text(80000, 5) + noise(2 << 20, 2), None),
        ("locked.txt", b"read only", 0o444),
    ]:
        write(src, relative, content, mode, time)
        time += 86400 * 3 + 3600 * 5 + 42  # even seconds: DOS times have no odd ones
    os.makedirs(os.path.join(src, "data/empty"))


def python_zipfile(archive, folder):
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for top in ("bin", "docs", "data", "locked.txt"):
            z.write(os.path.join(folder, top), top)
            for parent, dirs, files in os.walk(os.path.join(folder, top)):
                for name in sorted(dirs) + sorted(files):
                    path = os.path.join(parent, name)
                    z.write(path, os.path.relpath(path, folder))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.environ["TZ"] = "KST-9"
    time.tzset()
    made = out + ".new"
    shutil.rmtree(made, ignore_errors=True)
    os.makedirs(made)
    work = os.path.join(made, "work")

    src = os.path.join(work, "infozip")
    write(src, "bin/tool", b"#!/bin/sh\necho tool\n", 0o755)
    write(src, "docs/readme.txt", b"r" * 40000, None, 1500000000)
    run(["zip", "-qr", os.path.join(made, "infozip.zip"), "bin", "docs"], src)

    src = os.path.join(work, "package")
    write(src, "Kestrune.exe", b"program", 0o755)
    write(src, "data/maps/first.map", b"m" * 70000, None, 1600000000)
    os.makedirs(os.path.join(src, "data/empty"))
    run(["zip", "-qr", os.path.join(made, "package.zip"), "Kestrune.exe", "data"], src)

    src = os.path.join(work, "tree")
    tree(src)
    writers = os.path.join(made, "writers")
    os.makedirs(writers)
    tops = ["bin", "docs", "data", "locked.txt"]
    for name, command in [
        ("infozip", ["zip", "-qr", "../../writers/infozip.zip"] + tops),
        ("bsdtar", ["bsdtar", "--format", "zip", "-cf", "../../writers/bsdtar.zip"] + tops),
        ("7zip", ["7z", "a", "-tzip", "-bd", "../../writers/7zip.zip"] + tops),
        ("python", None),
    ]:
        archive = os.path.join(writers, name + ".zip")
        if command:
            run(command, src)
        else:
            python_zipfile(archive, src)
        run(["unzip", "-qq", archive, "-d", os.path.join(writers, name + ".unzip")], made)

    # The tree's read-only file would keep the removal out.
    for parent, dirs, files in os.walk(work):
        for name in dirs + files:
            os.chmod(os.path.join(parent, name), 0o755)
    shutil.rmtree(work)
    shutil.rmtree(out, ignore_errors=True)
    os.rename(made, out)


if __name__ == "__main__":
    main()
