"""Signed releases against an attacker on the network: sites made by
scripts/publish with real minisign keys, served by the test's own server,
and the real updater with a PUBLIC_KEY. Each attack is a row; in every row
nothing is installed, nothing of the package is left, and the log names the
check that refused it. Linux's updater, and VelmoraUpdater.exe under Wine."""

import os
import shutil
import subprocess
import threading
import time
import unittest

from update_test import DONE, NOT_DOWNLOADED, UpdaterRun, make_keys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PUBLISH = os.path.join(ROOT, "scripts", "publish")
NOT_VERIFIED = "에러 - 업데이트 파일의 서명을 확인하지 못하였습니다.".encode("cp949")
RECORD = "VelmoraUpdater.release"
MANIFEST_LIMIT = 2 * 65535 * 512 + 64 * 1024
DRIP_BYTES_PER_SECOND = 200
DRIP_SECONDS = 180  # the drip ends with the download error within this


def site_files(site):
    """{URL path: bytes} of a site's update folder, and its version replies by program."""
    files, replies = {}, {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, site).replace(os.sep, "/")
            with open(path, "rb") as f:
                data = f.read()
            if relative.startswith("update/"):
                files["/" + relative] = data
            elif relative.startswith("version/"):
                replies[relative[len("version/"):]] = data
    return files, replies


def drop_item_line(manifest, name):
    """The manifest without the item line of name."""
    return b"".join(line for line in manifest.splitlines(True) if not line.rstrip(b"\n").endswith(b" " + name))


class Releases(UpdaterRun):
    def setUp(self):
        super().setUp()
        self.keys = make_keys(self.home, ("vendor", "next"))
        self.site = os.path.join(self.home, "site")
        self.set_keys("vendor")

    def set_keys(self, *names, extra=b""):
        line = ",".join(self.keys[name][0] for name in names)
        self.write("Kestrune.ini", b"[UPDATE]\r\nPUBLIC_KEY=" + line.encode() + b"\r\n" + extra)

    def publish(self, version, program=None, key="vendor", site=None, expires=None, days_ago=None):
        """scripts/publish of a tree whose program is at version; with days_ago,
        on a clock that many days behind (faketime)."""
        program = program or self.program
        source = os.path.join(self.home, "new-%s-%s" % (program, version))
        os.makedirs(os.path.join(source, "data"), exist_ok=True)
        content = self.app_v2.replace(b"2", version.encode()) if program == self.program else b"another program\n"
        with open(os.path.join(source, program), "wb") as f:
            f.write(content)
        os.chmod(os.path.join(source, program), 0o755)
        with open(os.path.join(source, "data", "new.txt"), "wb") as f:
            f.write(b"new in %s\n" % version.encode())
        command = [PUBLISH, "--site", site or self.site, "--program", program, "--version", version,
                   "--from", source, "--key", self.keys[key][1]]
        if expires:
            command += ["--expires", str(expires)]
        if days_ago:
            self.assertTrue(shutil.which("faketime"), "faketime is needed: apt-get install faketime")
            command = ["faketime", "-f", "-%dd" % days_ago] + command
        done = subprocess.run(command, timeout=60, capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return content

    def serve_site(self, site=None, reply_of=None, tamper=None):
        files, replies = site_files(site or self.site)
        # These rows change the plain manifest: the site serves it alone, as an older site does.
        files = {path: data for path, data in files.items() if not path.endswith(".manifest.zst")}
        if tamper:
            tamper(files)
        return self.serve(replies[reply_of or self.program], files)

    def update(self):
        """A signed update that must go through."""
        self.assertTrue(self.run_updater(self.serve_site()), "the update ends by itself: " + self.log_text())
        self.assertIn(DONE, self.log_messages())

    def assert_refused(self, check, address, bound=None):
        """check: what the one refusal line says; None for the download error,
        after which (without a key) the design keeps what arrived for unpacking to find out."""
        watched = (self.program, RECORD, "data/new.txt")
        old = {name: self.read(name) if os.path.exists(os.path.join(self.app, name)) else None for name in watched}
        logged = len(self.log_messages())
        error = NOT_VERIFIED if check else NOT_DOWNLOADED

        def refused():
            try:
                messages = self.log_messages()[logged:]
            except (IndexError, OSError):
                return False  # a line being written
            return error in messages and (not check or any(check in m for m in messages))

        self.assertFalse(self.run_updater(address, expect_exit=False, seconds=bound,
                                          until=("%r and its reason" % error.decode("cp949"), refused)),
                         "the window stays open after a refusal")
        messages = self.log_messages()[logged:]
        if check:
            reasons = [m for m in messages if m.startswith(b"release refused : ") or m.startswith(b"signature refused : ")]
            self.assertEqual(len(reasons), 1, messages)
            self.assertIn(check, reasons[0])
        self.assertNotIn(DONE, messages)
        for name, content in old.items():
            now = self.read(name) if os.path.exists(os.path.join(self.app, name)) else None
            self.assertEqual(now, content, name + " stays as it was: nothing is installed")
        work = os.path.join(self.app, "PatchTemp")
        if check:
            self.assertEqual(os.listdir(work) if os.path.isdir(work) else [], [], "nothing of the package is left")

    # The site as it stood one release earlier, served after an update.
    def test_refused_replayed_release(self):
        earlier = os.path.join(self.home, "earlier")
        self.publish("1.0")
        shutil.copytree(self.site, earlier)
        self.publish("2.0")
        self.update()
        self.assertIn(b"release 2", self.read(RECORD))
        self.assert_refused(b"release 1 is older than the installed release 2 (the record)", self.serve_site(earlier))

    def test_refused_expired_manifest(self):
        self.publish("2.0", expires=1, days_ago=3)
        self.assert_refused(b"the release manifest expired at ", self.serve_site())

    def test_refused_other_programs_release(self):
        self.publish("2.0", program="other.sh")
        self.assert_refused(b'the release is of the program "other.sh", not of "%s"' % self.program.encode(),
                            self.serve_site(reply_of="other.sh"))

    # A 2.0 manifest with the 1.0 package.
    def test_refused_mixed_manifest_and_package(self):
        self.publish("1.0")
        self.publish("2.0")

        def mix(files):
            for suffix in ("", ".minisig"):
                files["/update/2.0/%s-2.0.zip%s" % (self.program, suffix)] = files[
                    "/update/1.0/%s-1.0.zip%s" % (self.program, suffix)]

        self.assert_refused(b"the release manifest says ", self.serve_site(tamper=mix))

    def test_refused_package_longer_than_its_manifest(self):
        self.publish("2.0")

        def longer(files):
            files["/update/2.0/%s-2.0.zip" % self.program] += b"\0" * 4096

        self.assert_refused(b"the package is longer than the release manifest's ", self.serve_site(tamper=longer))

    def test_refused_manifest_over_the_bound(self):
        self.publish("2.0")

        def huge(files):
            files["/update/2.0/%s-2.0.zip.manifest" % self.program] += b"x" * MANIFEST_LIMIT

        self.assert_refused(b"the release manifest is larger than %d bytes" % MANIFEST_LIMIT,
                            self.serve_site(tamper=huge))

    def test_refused_flipped_byte_in_an_item(self):
        self.publish("2.0")

        def flip(files):
            package = bytearray(files["/update/2.0/%s-2.0.zip" % self.program])
            at = package.index(b"data/new.txt") + len(b"data/new.txt") + 4
            package[at] ^= 0x01
            files["/update/2.0/%s-2.0.zip" % self.program] = bytes(package)

        self.assert_refused(b"the signature does not match the package", self.serve_site(tamper=flip))

    # Only a manifest signed so can leave an item out: the vendor's key
    # signs one that does not list data/new.txt.
    def test_refused_item_the_manifest_does_not_list(self):
        self.publish("2.0")
        manifest = os.path.join(self.site, "update", "2.0", "%s-2.0.zip.manifest" % self.program)
        with open(manifest, "rb") as f:
            text = f.read()
        with open(manifest, "wb") as f:
            f.write(drop_item_line(text, b"data/new.txt"))
        subprocess.run(["minisign", "-S", "-H", "-s", self.keys["vendor"][1], "-m", manifest, "-t", "edited"],
                       check=True, timeout=20, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.assert_refused(b'the package holds "data/new.txt", which the release manifest does not list',
                            self.serve_site())

    def test_release_signed_by_the_second_key_installs(self):
        self.set_keys("vendor", "next")
        content = self.publish("2.0", key="next")
        self.update()
        self.assertEqual(self.read(self.program), content)
        self.assertIn(b"release 1", self.read(RECORD))

    def test_first_update_takes_any_release_and_says_so(self):
        self.publish("2.0")
        self.update()
        self.assertIn(b"release : %s 2.0, release 1; no installed release is known, any release is taken"
                      % self.program.encode(), self.log_messages())

    def test_installers_release_number_is_the_floor(self):
        self.set_keys("vendor", extra=b"RELEASE=5\r\n")
        self.publish("2.0")
        self.assert_refused(b"release 1 is older than the installed release 5 ([UPDATE] RELEASE)", self.serve_site())

    # A package sent at 200 B/s, never silent long enough to be a stall:
    # under 1 KiB/s over 30 s fails each try as a stall does, and tries that
    # bring so little give no retries back.
    def test_refused_drip(self):
        self.publish("2.0")
        files, replies = site_files(self.site)
        package = files["/update/2.0/%s-2.0.zip" % self.program]
        done = threading.Event()
        self.addCleanup(done.set)

        def drip(handler, server):
            handler.send_response(200)
            handler.send_header("Content-Length", str(len(package) + 1_000_000))
            handler.end_headers()
            while not done.is_set():
                handler.wfile.write(b"\0" * (DRIP_BYTES_PER_SECOND // 10))
                handler.wfile.flush()
                time.sleep(0.1)

        self.set_keys()  # without a key too: the drip is the download's
        files["/update/2.0/%s-2.0.zip" % self.program] = drip
        started = time.monotonic()
        self.assert_refused(None, self.serve(replies[self.program], files), bound=DRIP_SECONDS)
        self.assertLess(time.monotonic() - started, DRIP_SECONDS)


if __name__ == "__main__":
    unittest.main()
