"""A signed site made by scripts/publish --object-store, uploaded with
`aws s3 sync` to an S3 endpoint on 127.0.0.1 (moto_server), and the real
updater against the endpoint's own address. That address's host is a number,
so the store takes the bucket from the path: the buckets "version" and
"update" at its root, and the one version reply at version/appinfo.php.
Linux's updater, and VelmoraUpdater.exe under Wine; moto runs on Linux."""

import http.client
import os
import random
import re
import shutil
import subprocess
import unittest

from publish_test import PUBLISH, free_port
from release_test import RECORD
from update_test import DONE, UpdaterRun, make_keys, wait_for

MOTO_SERVER = shutil.which("moto_server")
AWS = shutil.which("aws")
# moto_server answers within 0.8-1.4 s of its start on a busy machine.
MOTO_START_SECONDS = 30
AWS_SECONDS = 60  # one aws command against the local endpoint takes about a second
REQUEST_SECONDS = 10
# moto's request log: 127.0.0.1 - - [date] "GET /x?y HTTP/1.1" 206 -
LOGGED_REQUEST = re.compile(rb'"(GET|HEAD) (\S+) HTTP/1\.[01]" (\d{3}) ')


class Moto:
    """moto_server on a free port of 127.0.0.1, its request log in a file."""

    def __init__(self, folder):
        self.port = free_port()
        self.address = "http://127.0.0.1:%d" % self.port
        self.log_path = os.path.join(folder, "moto.log")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([MOTO_SERVER, "-H", "127.0.0.1", "-p", str(self.port)],
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            wait_for("moto_server to answer on %s (its log: %s)" % (self.address, self.log_path),
                     MOTO_START_SECONDS, self.answers)
        except AssertionError:
            self.close()
            raise

    def answers(self):
        if self.process.poll() is not None:
            with open(self.log_path, "rb") as f:
                raise AssertionError("moto_server ended with %d: %s" % (self.process.returncode,
                                                                        f.read().decode(errors="replace")))
        try:
            self.request("GET", "/")
            return True
        except OSError:
            return False

    def request(self, method, target, headers=None):
        """(status, the reply for its headers, body) of one request, sent as written."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_SECONDS)
        try:
            connection.putrequest(method, target, skip_accept_encoding=True)
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            connection.endheaders()
            reply = connection.getresponse()
            return reply.status, reply, reply.read()
        finally:
            connection.close()

    def requests(self, since=0):
        """(method, target, status) of each request logged after byte since of the log."""
        with open(self.log_path, "rb") as f:
            f.seek(since)
            return [(m.decode(), t.decode(), int(s)) for m, t, s in LOGGED_REQUEST.findall(f.read())]

    def logged_bytes(self):
        return os.path.getsize(self.log_path)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(REQUEST_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class ObjectStore(UpdaterRun):
    def setUp(self):
        # Before the program folder and display exist: a skip here runs no tearDown.
        missing = [name for name, path in (("moto_server", MOTO_SERVER), ("aws", AWS)) if not path]
        if missing:
            self.skipTest("%s not found on PATH: moto_server comes with moto[server], aws with awscli"
                          % " and ".join(missing))
        super().setUp()
        self.site = os.path.join(self.home, "site")
        self.keys = make_keys(self.home, ("vendor",))
        self.write("Kestrune.ini", b"[UPDATE]\r\nPUBLIC_KEY=" + self.keys["vendor"][0].encode() + b"\r\n")
        self.store = Moto(self.home)
        self.addCleanup(self.store.close)

    def aws(self, *arguments):
        """One aws command against the store, with dummy credentials and no
        configuration of this machine's (no profile, no ~/.aws)."""
        env = {name: value for name, value in os.environ.items() if not name.startswith("AWS_")}
        env.update(AWS_ACCESS_KEY_ID="test", AWS_SECRET_ACCESS_KEY="test", AWS_DEFAULT_REGION="us-east-1",
                   AWS_CONFIG_FILE=os.devnull, AWS_SHARED_CREDENTIALS_FILE=os.devnull,
                   AWS_EC2_METADATA_DISABLED="true")
        done = subprocess.run([AWS, "--endpoint-url", self.store.address] + list(arguments), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=AWS_SECONDS)
        self.assertEqual(done.returncode, 0, "aws %s: %s" % (" ".join(arguments),
                                                           done.stderr.decode(errors="replace")))

    def publish(self, version, tree):
        """scripts/publish --object-store of tree ({path: bytes}), signed; the tree."""
        source = os.path.join(self.home, "new-" + version)
        for path, content in tree.items():
            os.makedirs(os.path.dirname(os.path.join(source, path)), exist_ok=True)
            with open(os.path.join(source, path), "wb") as f:
                f.write(content)
        os.chmod(os.path.join(source, self.program), 0o755)
        done = subprocess.run([PUBLISH, "--site", self.site, "--program", self.program, "--version", version,
                               "--from", source, "--key", self.keys["vendor"][1], "--object-store"],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        return tree

    def upload(self):
        """The site into the store as the README says: the packages first, the reply last."""
        for bucket in ("update", "version"):
            self.aws("s3", "mb", "s3://" + bucket)
        for bucket in ("update", "version"):
            self.aws("s3", "sync", os.path.join(self.site, bucket), "s3://%s/" % bucket, "--acl", "public-read",
                     "--exclude", ".*", "--exclude", "*/.*")

    def site_file(self, path):
        with open(os.path.join(self.site, *path.split("/")), "rb") as f:
            return f.read()

    def update(self):
        """The updater against the store's address; the store's log of its requests."""
        since = self.store.logged_bytes()
        self.assertTrue(self.run_updater(self.store.address), "the update ends by itself: " + self.log_text())
        self.assertIn(DONE, self.log_messages())
        return self.store.requests(since)

    def assert_installed(self, tree, version):
        for path, content in tree.items():
            self.assertEqual(self.read(path), content, path)
        self.assertEqual(self.read(RECORD),
                         self.site_file("update/%s/%s-%s.zip.manifest" % (version, self.program, version)))
        self.assertEqual(self.read("data/settings.cfg"), b"user's own\n")

    # The store's answers to what the updater sends. moto ignores If-Range (a
    # stale validator still gets 206, where the range's bytes may be of
    # another object) and closes every connection (Connection: close), so the
    # updater opens one per request; the nginx scenarios prove If-Range and
    # keep-alive. A store that ignores If-Range is still safe: every item and
    # patch is checked against the signed manifest's hashes.
    def test_store_answers_the_version_query_and_ranges(self):
        self.publish("2.0", {self.program: self.app_v2, "data/new.txt": b"new\n" * 1000})
        self.upload()
        package_path = "/update/2.0/%s-2.0.zip" % self.program
        package = self.site_file(package_path[1:])
        status, head, _ = self.store.request("HEAD", package_path)
        self.assertEqual((status, head.getheader("Content-Length")), (200, str(len(package))))
        etag = head.getheader("ETag")
        self.assertTrue(etag, "the store names the object's version")
        reply = ("%s:%s-2.0.zip:2.0" % (self.program, self.program)).encode()
        last = len(package) - 1
        cases = [
            # (what, target, headers, status, body or None for any, Content-Range)
            ("the version query, its parameters not the store's own: the object version/appinfo.php",
             "/version/appinfo.php?filename=%s&format=json" % self.program,
             {"Accept": "text*/*", "Content-type": "application/x-www-form-urlencoded"}, 200, reply, None),
            ("the whole package", package_path, {}, 200, package, None),
            ("a range", package_path, {"Range": "bytes=10-19"}, 206, package[10:20], "bytes 10-19/%d" % len(package)),
            ("a range under its own validator", package_path, {"Range": "bytes=30-%d" % last, "If-Range": etag},
             206, package[30:], "bytes 30-%d/%d" % (last, len(package))),
            ("the manifest", package_path + ".manifest", {}, 200, self.site_file(package_path[1:] + ".manifest"),
             None),
            ("a name no one published", "/update/2.0/other.zip", {}, 404, None, None),
        ]
        for what, target, headers, status, body, content_range in cases:
            with self.subTest(what):
                got_status, got, got_body = self.store.request("GET", target, headers)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
                self.assertEqual(got.getheader("Content-Range"), content_range)
                if target == package_path:
                    self.assertEqual(got.getheader("ETag"), etag)
        # Without public read, an object is the owner's only.
        private = os.path.join(self.home, "private")
        with open(private, "wb") as f:
            f.write(b"x")
        self.aws("s3", "cp", private, "s3://update/private")
        self.assertEqual(self.store.request("GET", "/update/private")[0], 403)

    def test_signed_update_from_the_store(self):
        tree = self.publish("2.0", {self.program: self.app_v2, "data/new.txt": b"new in 2.0\n"})
        self.upload()
        requests = self.update()
        self.assert_installed(tree, "2.0")
        self.assertEqual(requests[0], ("GET", "/version/appinfo.php?filename=%s&format=json" % self.program, 200))
        for method, target, status in requests[1:]:
            self.assertTrue(target.startswith("/update/2.0/%s-2.0.zip" % self.program), target)
            self.assertIn(status, (200, 206), target)
        self.wait_for(lambda: os.path.exists(os.path.join(self.app, "started-v2")), 10 if self.windows else 5,
                      "the new program's mark: it was started")

    # By delta: 1.0 installed with its record, 2.0 changes the program alone,
    # so the plan keeps the rest and never takes the whole package.
    def test_delta_update_from_the_store(self):
        data = random.Random(7).randbytes(300_000)  # incompressible: the package is mostly this
        old = self.publish("1.0", {self.program: self.app_v1, "data/big.bin": data, "data/old.txt": b"old\n"})
        new = self.publish("2.0", dict(old, **{self.program: self.app_v2}))
        for path, content in old.items():
            self.write(path, content, 0o755 if path == self.program else 0o644)
        self.write(RECORD, self.site_file("update/1.0/%s-1.0.zip.manifest" % self.program))
        self.upload()
        requests = self.update()
        self.assert_installed(new, "2.0")
        messages = self.log_messages()
        self.assertTrue([m for m in messages if m.startswith(b"delta : keep ")], self.log_text())
        self.assertFalse([m for m in messages if m.startswith(b"delta refused")], self.log_text())
        package_path = "/update/2.0/%s-2.0.zip" % self.program
        self.assertNotIn(("GET", package_path, 200), requests, "the whole package is not fetched")


if __name__ == "__main__":
    unittest.main()
