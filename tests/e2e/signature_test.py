"""Signed packages end to end: the real updater with a PUBLIC_KEY in its
Kestrune.ini, keys and signatures made by the real minisign at test time.
A good signature updates; anything else stops before anything is unpacked."""

import os
import subprocess
import time
import unittest

from update_test import DOWNLOADING, DONE, UNPACKING, UpdaterRun, make_keys, make_zip, signed_release



NOT_VERIFIED = "에러 - 업데이트 파일의 서명을 확인하지 못하였습니다.".encode("cp949")
RELEASE_LINE = b"release : %s 1.0.2, release 1; no installed release is known, any release is taken"
REPLY = b"1.0.2:package.zip:v2"
PACKAGE = "/update/v2/package.zip"
SIGNATURE = PACKAGE + ".minisig"


def flip_package_byte(files):
    package = bytearray(files[PACKAGE])
    package[len(package) // 2] ^= 0x01
    files[PACKAGE] = bytes(package)


def edit_trusted_comment(files):
    files[SIGNATURE] = files[SIGNATURE].replace(b"trusted comment: app.sh 2.0", b"trusted comment: app.sh 9.9")


# What reaches the updater -> the start of the reason it logs. Each row is a
# test of its own below, so that CTest runs them side by side.
REFUSALS = {
    "flipped byte": dict(tamper=flip_package_byte, reason=b"the signature does not match the package"),
    "other key": dict(signer="stranger", reason=b"signed by another key"),
    "missing": dict(tamper=lambda files: files.pop(SIGNATURE), reason=b"no signature file (HTTP status 404)"),
    "garbage": dict(tamper=lambda files: files.update({SIGNATURE: b"<html>hello</html>\n"}),
                    reason=b"the signature file is not a minisign signature"),
    "comment edited": dict(tamper=edit_trusted_comment,
                           reason=b"the global signature does not match the trusted comment"),
    "legacy": dict(legacy=True, reason=b"legacy signature (Ed)"),
    "malformed key": dict(key="RWQnot-a-minisign-key", reason=b"PUBLIC_KEY is not a minisign public key"),
}


class SignatureEndToEnd(UpdaterRun):
    def setUp(self):
        super().setUp()
        self.keys = make_keys(self.home, ("vendor", "stranger"))
        self.package = make_zip(self.home, {self.program: self.app_v2, "data/new.txt": b"new\n"})

    def set_key(self, line):
        self.write("Kestrune.ini", b"[UPDATE]\r\nPUBLIC_KEY=" + line.encode() + b"\r\n")

    def signed_files(self, signer="vendor", legacy=False):
        """The server's files: the package and its signature by signer, trusted
        comment "app.sh 2.0", and the release manifest as the vendor signs it."""
        path = os.path.join(self.home, "package.zip")
        command = ["minisign", "-S", "-s", self.keys[signer][1], "-m", path, "-t", "app.sh 2.0"]
        subprocess.run(command + (["-l"] if legacy else []), check=True, timeout=20,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        files = {PACKAGE + suffix: data for suffix, data in
                 signed_release(path, self.program, self.keys["vendor"][1]).items()}
        with open(path + ".minisig", "rb") as f:
            files.update({PACKAGE: self.package, SIGNATURE: f.read()})
        return files

    def key_id(self, name):
        with open(os.path.join(self.home, name + ".pub"), "rb") as f:
            return f.readline().split()[-1]  # "untrusted comment: minisign public key 85237C5E7CBF5481"

    def test_good_signature_updates(self):
        self.set_key(self.keys["vendor"][0])
        address = self.serve(REPLY, self.signed_files())

        self.assertTrue(self.run_updater(address), "the updater closes itself after a successful run")

        self.assertEqual(self.server.requests, [
            "GET /version/appinfo.php?filename=%s&format=json HTTP/1.1" % self.program,
            "GET /update/v2/package.zip.manifest.zst HTTP/1.1",  # a site without it: the plain one
            "GET /update/v2/package.zip.manifest HTTP/1.1",
            "GET /update/v2/package.zip.manifest.minisig HTTP/1.1",
            "GET /update/v2/package.zip HTTP/1.1",
            "GET /update/v2/package.zip.minisig HTTP/1.1"])
        messages = self.log_messages()
        at = messages.index(DOWNLOADING)
        self.assertEqual(messages[at + 1:at + 4], [
            RELEASE_LINE % self.program.encode(),
            b"signature : key " + self.key_id("vendor") + b", trusted comment: app.sh 2.0", UNPACKING])
        self.assertIn(DONE, messages)
        self.assertEqual(self.read(self.program), self.app_v2)
        self.assertEqual(self.read("data/new.txt"), b"new\n")
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))

    def test_empty_key_updates_as_without_one(self):
        self.write("Kestrune.ini", b"[LOG]\r\nLOG_KEEP_DAYS=7\r\n[UPDATE]\r\nPUBLIC_KEY=\r\n")
        address = self.serve(REPLY, {PACKAGE: self.package})
        self.assertTrue(self.run_updater(address))
        self.assertEqual(self.server.requests, [
            "GET /version/appinfo.php?filename=%s&format=json HTTP/1.1" % self.program,
            "GET /update/v2/package.zip HTTP/1.1"])
        self.assertFalse(any(m.startswith(b"signature") for m in self.log_messages()))
        self.assertEqual(self.read(self.program), self.app_v2)

    def assert_refused(self, case):
        row = REFUSALS[case]
        self.set_key(row.get("key", self.keys["vendor"][0]))
        files = self.signed_files(row.get("signer", "vendor"), row.get("legacy", False))
        row.get("tamper", lambda files: None)(files)
        address = self.serve(REPLY, files)

        refused_at = []

        def settled():
            """2.5 s after the refusal: a step wrongly armed after it would have run."""
            if not refused_at and NOT_VERIFIED in self.log_messages():
                refused_at.append(time.monotonic())
            return bool(refused_at) and time.monotonic() - refused_at[0] > 2.5

        self.assertFalse(self.run_updater(address, expect_exit=False, until=("the refusal, settled", settled)),
                         "the window stays open after a refusal")

        messages = self.log_messages()
        at = messages.index(NOT_VERIFIED)
        self.assertEqual(messages[at - 1], DOWNLOADING if "key" in row else RELEASE_LINE % self.program.encode())
        self.assertEqual(len(messages), at + 2, "one reason line, then nothing more: %r" % messages[at:])
        reason = messages[at + 1]
        self.assertTrue(reason.startswith(b"signature refused : " + row["reason"]), reason)
        if "key" not in row:
            self.assertIn(b"; key " + self.key_id("vendor"), reason)
        expected = ["GET /version/appinfo.php?filename=%s&format=json HTTP/1.1" % self.program]
        if "key" not in row:
            expected += ["GET /update/v2/package.zip.manifest.zst HTTP/1.1",
                         "GET /update/v2/package.zip.manifest HTTP/1.1",
                         "GET /update/v2/package.zip.manifest.minisig HTTP/1.1",
                         "GET /update/v2/package.zip HTTP/1.1", "GET /update/v2/package.zip.minisig HTTP/1.1"]
        self.assertEqual(self.server.requests, expected)
        self.assertEqual(os.listdir(os.path.join(self.app, "PatchTemp")), [], "the package is removed")
        self.assertEqual(self.read(self.program), self.app_v1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "data/new.txt")))

    def test_refused_flipped_byte(self):
        self.assert_refused("flipped byte")

    def test_refused_other_key(self):
        self.assert_refused("other key")

    def test_refused_missing_signature(self):
        self.assert_refused("missing")

    def test_refused_garbage_signature(self):
        self.assert_refused("garbage")

    def test_refused_trusted_comment_edited(self):
        self.assert_refused("comment edited")

    def test_refused_legacy_signature(self):
        self.assert_refused("legacy")

    def test_refused_malformed_key(self):
        self.assert_refused("malformed key")


if __name__ == "__main__":
    unittest.main()
