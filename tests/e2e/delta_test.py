"""Delta updates end to end: sites made by scripts/publish with patches
against the releases before, served with single ranges, keep-alive and
If-Range by the test's own server (flaky_server.py), and the real updater
with a PUBLIC_KEY over a program folder that holds an earlier release. Each
case checks the plan's log line, the requests that were sent, the tree
installed and, where the plan fails, its one fallback line and the whole
package that follows. Linux's updater, and VelmoraUpdater.exe under Wine."""

import hashlib
import os
import random
import re
import shutil
import subprocess
import unittest

from flaky_server import FlakyServer, Resource, Version
from release_test import PUBLISH, RECORD
from update_test import DONE, UpdaterRun, make_keys

CORE = "lib/core.bin"
SAME = "data/same.txt"
ADDED = "data/added.bin"
PLAN_LINE = re.compile(rb"delta : keep (\d+), patch (\d+), fetch (\d+) : (\d+\.\d) MB of (\d+\.\d) MB$")
REFUSED = b"delta refused : "


def text_like(seed, size):
    """Bytes that deflate to about a third, as program files do, and differ by seed."""
    words = [bytes(random.Random(seed * 7919 + n).choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(8))
             for n in range(4096)]
    chooser = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += chooser.choice(words) + b" %d\n" % chooser.randrange(1 << 30)
    return bytes(out[:size])


def edited(data, release):
    """data with a few bytes changed in its middle: what a small fix does to a library."""
    changed = bytearray(data)
    for n in range(release * 4):
        changed[len(data) // 3 + n * 997] ^= 0x5A
    return bytes(changed)


def item_hash(data):
    return hashlib.blake2b(data, digest_size=32).hexdigest()


class DeltaRun(UpdaterRun):
    def setUp(self):
        super().setUp()
        self.keys = make_keys(self.home, ("vendor",))
        self.site = os.path.join(self.home, "site")
        self.write("Kestrune.ini", b"[UPDATE]\r\nPUBLIC_KEY=" + self.keys["vendor"][0].encode() + b"\r\n")
        self.core = text_like(1, 300 * 1024)
        self.trees = {}

    def tree(self, release):
        """The files of release n (1, 2, ...): the program, a library a fix
        changes a little, a file that stays, and from release 2 a new file."""
        files = {self.program: self.app_v1 if release == 1 else self.app_v2 + b"rem %d\r\n" % release,
                 CORE: self.core if release == 1 else edited(self.core, release),
                 SAME: b"the same in every release\n"}
        if release > 1:
            files[ADDED] = random.Random(release).randbytes(96 * 1024)  # does not deflate: fetched whole
        return files

    def publish(self, version, files):
        source = os.path.join(self.home, "new-" + version)
        for relative, content in files.items():
            path = os.path.join(source, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
            os.chmod(path, 0o755 if relative == self.program else 0o644)
        done = subprocess.run([PUBLISH, "--site", self.site, "--program", self.program, "--version", version,
                               "--from", source, "--key", self.keys["vendor"][1]], timeout=120, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.trees[version] = files

    def manifest(self, version):
        with open(os.path.join(self.site, "update", version, "%s-%s.zip.manifest" % (self.program, version)), "rb") as f:
            return f.read()

    def install(self, version, files=None):
        """The program folder as release version left it: its files and its record."""
        for relative, content in (files or self.trees[version]).items():
            os.makedirs(os.path.dirname(os.path.join(self.app, relative)), exist_ok=True)
            self.write(relative, content, 0o755 if relative == self.program else 0o644)
        self.write(RECORD, self.manifest(version))

    def serve_site(self, change=None, **options):
        """The site from the test's server: each file with an ETag of its
        bytes; change(resources) may alter them first."""
        resources = {}
        for folder, _, names in os.walk(self.site):
            for name in names:
                path = os.path.join(folder, name)
                relative = "/" + os.path.relpath(path, self.site).replace(os.sep, "/")
                with open(path, "rb") as f:
                    data = f.read()
                if relative.startswith("/version/"):
                    relative = "/version/appinfo.php"
                resources[relative] = Resource([Version(data, etag='"%s"' % item_hash(data)[:16])], **options)
        if change:
            change(resources)
        self.flaky = FlakyServer(resources)
        self.addCleanup(self.flaky.close)
        return self.flaky.address()

    def patches(self, version):
        """(file, offset, length, old data's hash, item's path) of each patch line of version's manifest."""
        items, patches = [], []
        for line in self.manifest(version).decode().split("\n"):
            if line.startswith("item "):
                items.append(line.split(" ", 9)[9])
            elif line.startswith("patch "):
                _, file, offset, length, _, old, item = line.split(" ")
                patches.append((file, int(offset), int(length), old, items[int(item)]))
        return patches

    def expected_plan(self, installed, version):
        """(keep, patch, fetch) as the manifest of version plans them over the installed files."""
        patches = {(path, old) for _, _, _, old, path in self.patches(version)}
        keep = patch = fetch = 0
        for relative, content in self.trees[version].items():
            have = installed.get(relative)
            if have is not None and item_hash(have) == item_hash(content):
                keep += 1
            elif have is not None and (relative, item_hash(have)) in patches:
                patch += 1
            else:
                fetch += 1
        return keep, patch, fetch

    def update(self, version, installed, change=None, refused=None, **options):
        """Runs the update to version over the installed files; checks that it
        ends installed, by delta or (refused: what the one fallback line
        says) by the whole package."""
        kept = {relative: os.stat(os.path.join(self.app, relative)) for relative, content in installed.items()
                if self.trees[version].get(relative) == content}
        address = self.serve_site(change, **options)
        self.assertTrue(self.run_updater(address), "the update ends by itself: " + self.log_text())
        messages = self.log_messages()
        with open(os.path.join(self.home, "run-errors"), "rb") as f:
            errors = f.read().decode(errors="replace").strip()
        self.assertIn(DONE, messages, "the log: %s; the run's errors: %s" % (self.log_text(), errors[-2000:]))
        plans = [m for m in messages if PLAN_LINE.match(m)]
        self.assertEqual(len(plans), 1, messages)
        keep, patch, fetch = (int(n) for n in PLAN_LINE.match(plans[0]).groups()[:3])
        self.assertEqual((keep, patch, fetch), self.expected_plan(installed, version))
        refusals = [m for m in messages if m.startswith(REFUSED)]
        package = "/update/%s/%s-%s.zip" % (version, self.program, version)
        whole = [r for r in self.flaky.requests_to(package) if r.range is None]
        if refused:
            self.assertEqual(len(refusals), 1, messages)
            self.assertIn(refused, refusals[0])
            self.assertTrue(refusals[0].endswith(b"; the whole package instead"), refusals[0])
            self.assertEqual(len(whole), 1, "the whole package once, after the plan failed")
        else:
            self.assertEqual(refusals, [], messages)
            self.assertEqual(whole, [], "no request for the whole package")
            for request in self.flaky.requests:
                if request.range:
                    self.assertRegex(request.range, r"^bytes=\d+-\d+$", "one range a request")
        for relative, content in self.trees[version].items():
            self.assertEqual(self.read(relative), content, relative)
        if not refused:
            for relative, before in kept.items():
                after = os.stat(os.path.join(self.app, relative))
                self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns),
                                 relative + " is kept: not touched")
        self.assertEqual(self.read("data/settings.cfg"), b"user's own\n", "the user's files stay")
        self.assertEqual(self.read(RECORD), self.manifest(version))
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        return plans[0]

    def patch_requests(self, version):
        folder = "/update/%s/" % version
        return sorted({r.path[len(folder):] for r in self.flaky.requests
                       if r.path.startswith(folder) and ".patch-from-" in r.path})


class DeltaUpdates(DeltaRun):
    def test_delta_from_the_release_before(self):
        self.publish("1.0", self.tree(1))
        self.publish("2.0", self.tree(2))
        self.install("1.0")
        line = self.update("2.0", self.tree(1))
        package = len(self.flaky.resources["/update/2.0/%s-2.0.zip" % self.program].versions[0].data)
        self.assertLess(float(PLAN_LINE.match(line).group(4)) * 1e6, package / 2, "a small part of the package")
        self.assertEqual(self.patch_requests("2.0"), ["%s-2.0.zip.patch-from-1" % self.program])

    # The folder holds release 1; the site's newest, 3, has patches from 1 and from 2.
    def test_delta_from_two_releases_before(self):
        for release in (1, 2, 3):
            self.publish("%d.0" % release, self.tree(release))
        self.install("1.0")
        self.update("3.0", self.tree(1))
        self.assertEqual(self.patch_requests("3.0"), ["%s-3.0.zip.patch-from-1" % self.program])

    def test_locally_edited_file_is_fetched_whole(self):
        self.publish("1.0", self.tree(1))
        self.publish("2.0", self.tree(2))
        installed = dict(self.tree(1))
        installed[SAME] = b"edited here\n"  # no release ever had this
        self.install("1.0", installed)
        self.update("2.0", installed)
        self.assertIn(CORE, [path for path, _ in self.patched_paths("2.0")], "the rest by delta")

    def patched_paths(self, version):
        """(path, patch file) of each patch the updater fetched, from the manifest's lines and the requests."""
        asked = []
        for request in self.flaky.requests:
            if ".patch-from-" in request.path and request.range:
                first, last = (int(n) for n in request.range[len("bytes="):].split("-"))
                asked.append((request.path.rsplit("/", 1)[1], first, last))
        return [(path, file) for file, offset, length, _, path in self.patches(version)
                if any(f == file and a <= offset and offset + length - 1 <= b for f, a, b in asked)]

    def test_unchanged_release_fetches_only_the_manifest(self):
        self.publish("2.0", self.tree(2))
        self.publish("2.1", self.tree(2))
        self.trees["2.1"] = self.trees["2.0"]
        self.install("2.0")
        self.update("2.1", self.tree(2))
        fetched = sorted({r.path for r in self.flaky.requests})
        folder = "/update/2.1/%s-2.1.zip" % self.program
        self.assertEqual(fetched, [folder + ".manifest.minisig", folder + ".manifest.zst", "/version/appinfo.php"])

    # A cut inside a fetched item's record: that range goes on from the cut, with If-Range.
    def test_cut_in_the_middle_of_a_range_resumes(self):
        self.publish("1.0", self.tree(1))
        self.publish("2.0", self.tree(2))
        self.install("1.0")
        package = "/update/2.0/%s-2.0.zip" % self.program
        data = open(os.path.join(self.site, package.lstrip("/")), "rb").read()
        cut = data.index(ADDED.encode()) + 48 * 1024
        self.update("2.0", self.tree(1), change=lambda resources: resources[package].cuts.append((cut, "close")))
        ranged = [r for r in self.flaky.requests_to(package) if r.range]
        resumed = [r for r in ranged if r.range.startswith("bytes=%d-" % cut)]
        self.assertEqual(len(resumed), 1, ranged)
        self.assertEqual(resumed[0].if_range, self.flaky.resources[package].versions[0].etag)
        self.assertTrue(any(m.startswith(b"retry 1/3 in ") for m in self.log_messages()), self.log_text())


class DeltaFallbacks(DeltaRun):
    """Each failure of the plan: one line, then the whole package, once."""

    def setUp(self):
        super().setUp()
        self.publish("1.0", self.tree(1))
        self.publish("2.0", self.tree(2))
        self.install("1.0")
        self.patch_file = "/update/2.0/%s-2.0.zip.patch-from-1" % self.program

    def test_server_ignores_range(self):
        self.update("2.0", self.tree(1), refused=b"HTTP status 200 where 206 was asked", ranges=False)

    def test_patch_file_missing(self):
        self.update("2.0", self.tree(1), refused=b"HTTP status 404 where 206 was asked",
                    change=lambda resources: resources.pop(self.patch_file))

    def test_patch_with_a_byte_flipped(self):
        def flip(resources):
            version = resources[self.patch_file].versions[0]
            data = bytearray(version.data)
            data[len(data) // 2] ^= 0x01
            version.data = bytes(data)

        self.update("2.0", self.tree(1), refused=b'the patch of "%s" does not match its hash' % CORE.encode(),
                    change=flip)


if __name__ == "__main__":
    unittest.main()
