"""The release pairs of the delta rows: an older and a newer tree of one
program, each published as a release of its own.

The real pairs are two versions of a Debian binary package (amd64), fetched
once with `apt-get download` at pinned versions, checked against pinned
SHA-256 sums and kept outside the checkout (VELMORA_BENCH_CACHE, else
/var/tmp/velmora-bench-debs), then unpacked with `dpkg-deb -x`. The quick
pair is made here: a few files, one of them changed a little and one new.
"""

import hashlib
import os
import random
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CACHE = os.environ.get("VELMORA_BENCH_CACHE") or "/var/tmp/velmora-bench-debs"
FIXED_TIME = 1704110400  # 2024-01-01 12:00 UTC, as bench/make_packages pins
KIB = 1024


class Deb:
    """A Debian binary package at one version, as the mirror serves it."""

    def __init__(self, package, version, sha256):
        self.package, self.version, self.sha256 = package, version, sha256

    def file_name(self):
        # apt-get download's own name: the epoch's ":" as "%3a".
        return "%s_%s_amd64.deb" % (self.package, self.version.replace(":", "%3a"))


class Pair:
    """program: the name it is published and started as; old, new: Debs, or
    None for the made pair; target: the most a delta update may cost on the
    wire, as a share of the new package (None: no target)."""

    def __init__(self, name, program, old, new, target):
        self.name, self.program, self.old, self.new, self.target = name, program, old, new, target

    def label(self):
        if self.old is None:
            return "%s (made: one file changed a little, one new)" % self.name
        return "%s %s -> %s" % (self.old.package, self.old.version, self.new.version)


DEBIAN_PAIRS = [
    Pair("libreoffice", "libreoffice-core",
         Deb("libreoffice-core", "4:7.4.7-1+deb12u13",
             "0ac9ac28fd30b566f7ee1ffbfcf566ca86baa6147ff23c5c16d2df8252516a45"),
         Deb("libreoffice-core", "4:7.4.7-1+deb12u14",
             "0f0bb000da8520b3b9a064e51c1c876e3aef56c9152078b5766685c812111267"), 0.18),
    Pair("vlc", "vlc-plugin-base",
         Deb("vlc-plugin-base", "3.0.23-0+deb12u1",
             "38b953a2a6355c5ba75e3e5d2015100d793fbf5a00211aaa78b2d705a9547cb1"),
         Deb("vlc-plugin-base", "3.0.24-0+deb12u1",
             "c7777063d01c96a5afd38175ecfc8708e7ad886fc019419a2b1b49988b3db5b4"), 0.15),
]
QUICK_PAIR = Pair("quick", "quick-app", None, None, None)


class Unavailable(Exception):
    """A pair's package cannot be had: not in the mirror, or not the pinned bytes."""


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def fetch(deb):
    """The path of deb's file in the cache, downloaded first when it is not
    there; its SHA-256 checked either way."""
    path = os.path.join(CACHE, deb.file_name())
    if not os.path.exists(path):
        os.makedirs(CACHE, exist_ok=True)
        # apt-get download writes into its current folder: a folder of its own,
        # so that a broken download never lies in the cache under the final name.
        with tempfile.TemporaryDirectory(prefix=".download-", dir=CACHE) as work:
            command = ('. "$1"; shift; apt-get "${APT_SANDBOX[@]}" -q download "$@"')
            result = subprocess.run(["bash", "-c", command, "bash", os.path.join(ROOT, "scripts", "apt-sandbox.sh"),
                                     "%s=%s" % (deb.package, deb.version)], cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            got = os.path.join(work, deb.file_name())
            if result.returncode != 0 or not os.path.exists(got):
                raise Unavailable("apt-get download %s=%s failed (see apt-cache madison %s):\n%s" % (
                    deb.package, deb.version, deb.package, result.stdout.decode(errors="replace")[-2000:]))
            os.replace(got, path)
    actual = sha256_of(path)
    if actual != deb.sha256:
        raise Unavailable("%s has SHA-256 %s, not the pinned %s; remove it to fetch it again" % (
            path, actual, deb.sha256))
    return path


def unpack(deb_path, tree):
    """The package's files in tree (made once: the folder's name holds the
    file's hash). Symbolic links are left out: a package carries files, and
    zip would follow them (one of libreoffice-core's points outside the tree)."""
    if os.path.isdir(tree):
        return
    parent = os.path.dirname(tree)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".unpack-", dir=parent)
    try:
        subprocess.run(["dpkg-deb", "-x", deb_path, work], check=True)
        for folder, dirs, files in os.walk(work):
            for name in dirs + files:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    os.remove(path)
        os.replace(work, tree)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    os.utime(path, (FIXED_TIME, FIXED_TIME))


def make_quick(old, new):
    """Two small trees: new's bin/tool differs from old's in a few bytes and
    new adds share/notes.txt; the rest is the same."""
    rng = random.Random(44)
    library, tool = rng.randbytes(192 * KIB), bytearray(rng.randbytes(96 * KIB))
    text = " ".join("word%d" % rng.randrange(2000) for _ in range(12000)).encode()
    for tree in (old, new):
        write(os.path.join(tree, "lib", "libquick.so"), library, 0o755)
        write(os.path.join(tree, "share", "readme.txt"), text)
    write(os.path.join(old, "bin", "tool"), bytes(tool), 0o755)
    for at in range(1000, len(tool), 9000):
        tool[at] ^= 0x5A
    write(os.path.join(new, "bin", "tool"), bytes(tool), 0o755)
    write(os.path.join(new, "share", "notes.txt"),
          " ".join("note%d" % rng.randrange(5000) for _ in range(3000)).encode())


def trees(pair, out):
    """(old tree, new tree) of pair, under out."""
    folder = os.path.join(out, pair.name)
    if pair.old is None:
        old, new = os.path.join(folder, "old"), os.path.join(folder, "new")
        for tree in (old, new):
            shutil.rmtree(tree, ignore_errors=True)
        make_quick(old, new)
        return old, new
    result = []
    for deb in (pair.old, pair.new):
        tree = os.path.join(folder, "tree-" + deb.sha256[:16])
        unpack(fetch(deb), tree)
        result.append(tree)
    return tuple(result)


def tar(tree, target):
    """The tree as one tar that does not depend on who made it or when."""
    subprocess.run(["tar", "--sort=name", "--mtime=@%d" % FIXED_TIME, "--owner=0", "--group=0", "--numeric-owner",
                    "-C", tree, "-cf", target, "."], check=True)


def floor_bytes(old_tree, new_tree, cache=True):
    """The size of `zstd -19 --long=27 --patch-from=OLD.tar NEW.tar`: what a
    patch of the whole tree at once costs. It takes minutes for a large tree,
    so the result is kept in the cache under the two tars' hashes."""
    with tempfile.TemporaryDirectory(prefix="velmora-floor-") as work:
        old_tar, new_tar, patch = (os.path.join(work, n) for n in ("old.tar", "new.tar", "new.tar.zst"))
        tar(old_tree, old_tar)
        tar(new_tree, new_tar)
        kept = os.path.join(CACHE, "floor-%s-%s" % (sha256_of(old_tar)[:16], sha256_of(new_tar)[:16]))
        if cache and os.path.exists(kept):
            return int(open(kept).read())
        subprocess.run(["zstd", "-q", "-f", "-19", "--long=27", "--patch-from=" + old_tar, new_tar, "-o", patch],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        size = os.path.getsize(patch)
        if cache:
            os.makedirs(CACHE, exist_ok=True)
            with open(kept + ".new", "w") as f:
                f.write(str(size))
            os.replace(kept + ".new", kept)
        return size
