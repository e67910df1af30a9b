"""scripts/publish makes a site, and the README's nginx block serves it on
127.0.0.1: the version replies, the packages and their signatures, and 404
for every name that could reach outside the site."""

import hashlib
import http.client
import grp
import os
import pwd
import random
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PUBLISH = os.path.join(ROOT, "scripts", "publish")


def readme_server_block():
    """The nginx server block of the README's "Serving updates" section."""
    with open(os.path.join(ROOT, "README.md")) as f:
        section = f.read().split("## Serving updates", 1)[1]
    start = section.index("    server {\n")
    end = section.index("\n    }\n", start) + len("\n    }\n")
    return section[start:end]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx with the given server block, its listen and root set for this test."""

    def __init__(self, folder, site, server_block):
        self.port = free_port()
        server_block = re.sub(r"listen [^;]*;", "listen 127.0.0.1:%d;" % self.port, server_block, count=1)
        server_block = re.sub(r"root [^;]*;", "root %s;" % site, server_block, count=1)
        temp = os.path.join(folder, "nginx-temp")
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            # Workers as the test's own user, who can read the site (root's would be nobody).
            f.write("user %s %s;\n" % (pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name))
            f.write("daemon on;\npid %s/nginx.pid;\nerror_log %s/nginx-error.log;\nevents {}\nhttp {\n"
                    "access_log off;\n" % (folder, folder))
            for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
                f.write("%s_temp_path %s;\n" % (kind, temp))
            f.write(server_block + "}\n")
        subprocess.run(["nginx", "-p", folder, "-c", conf, "-e", os.path.join(folder, "nginx-error.log")],
                       check=True, timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "nginx.pid")) as f:
            self.pid = int(f.read())  # daemon on: written before nginx -c returns
        for _ in range(50):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        self.close()
        raise AssertionError("nginx does not answer on 127.0.0.1:%d" % self.port)

    def get(self, target):
        """(status, body) of a GET of target, sent as written."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.putrequest("GET", target, skip_accept_encoding=True)
            connection.endheaders()
            reply = connection.getresponse()
            return reply.status, reply.read()
        finally:
            connection.close()

    def close(self):
        os.kill(self.pid, 15)


def text(seed, size):
    """Compressible data that differs with the seed: words of a small made-up vocabulary."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(900)]
    data = bytearray()
    while len(data) < size:
        data += rng.choice(words) + b" "
    return bytes(data[:size])


def edited(data, seed):
    """data with a few short runs rewritten, as a new build changes an old file."""
    rng = random.Random(seed)
    data = bytearray(data)
    for _ in range(8):
        at = rng.randrange(len(data) - 16)
        data[at:at + 16] = bytes(rng.randrange(256) for _ in range(16))
    return bytes(data)


def blake2b_256(data):
    return hashlib.blake2b(data, digest_size=32).hexdigest()


class PublishTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-publish-")
        os.chmod(self.home, 0o755)  # nginx's workers read the site as an unprivileged user
        self.site = os.path.join(self.home, "site")
        self.new = os.path.join(self.home, "new")
        os.makedirs(os.path.join(self.new, "docs"))
        self.write_new("app.sh", b"#!/bin/sh\necho 2\n", 0o755)
        self.write_new("docs/CHANGES.txt", b"everything\n", 0o640)
        os.utime(os.path.join(self.new, "docs/CHANGES.txt"), (1577934244, 1577934244))  # 2020-01-02 03:04:04 UTC
        subprocess.run(["minisign", "-G", "-W", "-p", self.path("minisign.pub"), "-s", self.path("minisign.key")],
                       check=True, timeout=20, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.home, relative)

    def write_new(self, relative, content, mode):
        with open(os.path.join(self.new, relative), "wb") as f:
            f.write(content)
        os.chmod(os.path.join(self.new, relative), mode)

    def publish(self, program, version="2.0", key=True, site=None, extra=()):
        """key: True for the test's key, False for none, or the key's path."""
        command = [PUBLISH, "--site", site or self.site, "--program", program, "--version", version,
                   "--from", self.new]
        if key:
            command += ["--key", self.path("minisign.key") if key is True else key]
        return subprocess.run(command + list(extra), timeout=60, capture_output=True)

    def manifest(self, version="2.0", program="app.sh"):
        """{field: value} of a published release manifest (its first line of each name), and its item lines."""
        text = self.read_site("update/%s/%s-%s.zip.manifest" % (version, program, version)).decode()
        fields, items = {}, []
        for line in text.splitlines():
            name, _, rest = line.partition(" ")
            if name == "item":
                items.append(rest.split(" ", 8))
            else:
                fields.setdefault(name, rest)
        return fields, items

    def release(self, files, version, extra=(), key=True):
        """Publishes exactly these {path: bytes} as the version."""
        shutil.rmtree(self.new)
        for relative, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(self.new, relative)), exist_ok=True)
            self.write_new(relative, content, 0o644)
        published = self.publish("app.sh", version, key=key, extra=extra)
        self.assertEqual(published.returncode, 0, published.stderr)
        return published

    def patch_lines(self, version):
        """The manifest's patch lines, split, with the path of the item the line numbers:
        [FILE, OFFSET, LENGTH, PATCH-HASH, OLD-HASH, PATH]."""
        text = self.read_site("update/%s/app.sh-%s.zip.manifest" % (version, version)).decode()
        items = [line.split(" ", 9)[9] for line in text.splitlines() if line.startswith("item ")]
        lines = [line.split(" ")[1:] for line in text.splitlines() if line.startswith("patch ")]
        return [line[:5] + [items[int(line[5])]] for line in lines]

    def item_hashes(self, version):
        return {item[8]: item[4] for item in self.manifest(version)[1]}

    def applied(self, version, line, old):
        """What the patch of this line makes of the old data, by zstd's own patch mode."""
        name, offset, length, patch_hash, _, _ = line
        patch = self.read_site("update/%s/%s" % (version, name))[int(offset):int(offset) + int(length)]
        self.assertEqual(blake2b_256(patch), patch_hash)
        with open(self.path("old"), "wb") as f:
            f.write(old)
        with open(self.path("patch.zst"), "wb") as f:
            f.write(patch)
        return subprocess.run(["zstd", "-q", "-d", "--long=30", "--patch-from=" + self.path("old"), "-c",
                               self.path("patch.zst")], check=True, timeout=20, capture_output=True).stdout

    def site_files(self):
        return sorted(os.path.relpath(os.path.join(folder, name), self.site)
                      for folder, _, names in os.walk(self.site) for name in names)

    def read_site(self, relative):
        with open(os.path.join(self.site, relative), "rb") as f:
            return f.read()

    def test_signed_package_and_version_reply(self):
        self.assertEqual(self.publish("app.sh").returncode, 0)
        self.assertEqual(self.publish("bin/app", key=False).returncode, 0)

        self.assertEqual(self.site_files(), ["update/2.0/app.sh-2.0.zip", "update/2.0/app.sh-2.0.zip.manifest",
                                             "update/2.0/app.sh-2.0.zip.manifest.minisig",
                                             "update/2.0/app.sh-2.0.zip.manifest.zst",
                                             "update/2.0/app.sh-2.0.zip.minisig",
                                             "update/2.0/bin-app-2.0.zip", "version/app.sh", "version/bin/app"])
        unpacked = subprocess.run(["zstd", "-d", "-c", os.path.join(self.site, "update/2.0/app.sh-2.0.zip.manifest.zst")],
                                  timeout=20, capture_output=True, check=True).stdout
        self.assertEqual(unpacked, self.read_site("update/2.0/app.sh-2.0.zip.manifest"), "the manifest, compressed")
        self.assertEqual(self.read_site("version/app.sh"), b"app.sh:app.sh-2.0.zip:2.0")
        self.assertEqual(self.read_site("version/bin/app"), b"bin/app:bin-app-2.0.zip:2.0")
        verified = subprocess.run(["minisign", "-V", "-p", self.path("minisign.pub"),
                                   "-m", os.path.join(self.site, "update/2.0/app.sh-2.0.zip")],
                                  timeout=20, capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertIn("Trusted comment: app.sh 2.0", verified.stdout)
        self.assertTrue(self.read_site("update/2.0/app.sh-2.0.zip.minisig").split(b"\n")[1].startswith(b"RU"),
                        "the prehashed form, ED")
        with zipfile.ZipFile(os.path.join(self.site, "update/2.0/app.sh-2.0.zip")) as package:
            items = {item.filename: item for item in package.infolist()}
            self.assertEqual(package.read("app.sh"), b"#!/bin/sh\necho 2\n")
        self.assertEqual(sorted(items), ["app.sh", "docs/", "docs/CHANGES.txt"])
        self.assertEqual(items["app.sh"].external_attr >> 16 & 0o777, 0o755)
        self.assertEqual(items["docs/CHANGES.txt"].external_attr >> 16 & 0o777, 0o640)
        self.assertEqual(items["docs/CHANGES.txt"].date_time, time.localtime(1577934244)[:6])

    def test_publishing_again_without_a_key_drops_the_old_signature(self):
        self.assertEqual(self.publish("app.sh").returncode, 0)
        self.assertEqual(self.publish("app.sh", key=False).returncode, 0)
        self.assertEqual(self.site_files(), ["update/2.0/app.sh-2.0.zip", "version/app.sh"])

    # A store answers the version query from version/appinfo.php whatever
    # the name asked for: one program a site.
    def test_object_store_site_holds_one_programs_reply_at_appinfo(self):
        for version in ("2.0", "3.0"):
            result = self.publish("bin/app", version, key=False, extra=["--object-store"])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.read_site("version/appinfo.php"), self.read_site("version/bin/app"))
        self.assertEqual(self.read_site("version/appinfo.php"), b"bin/app:bin-app-3.0.zip:3.0")
        before = self.site_files()
        result = self.publish("app.sh", extra=["--object-store"])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"the site holds the version reply of 'bin/app' too", result.stderr)
        self.assertEqual(self.site_files(), before)

    def test_the_release_manifest_lists_the_package_and_every_item(self):
        self.assertEqual(self.publish("app.sh").returncode, 0)
        fields, items = self.manifest()
        package = self.read_site("update/2.0/app.sh-2.0.zip")
        self.assertEqual((fields["program"], fields["version"], fields["release"]), ("app.sh", "2.0", "1"))
        self.assertEqual(fields["package"], "app.sh-2.0.zip %d %s" % (len(package), hashlib.blake2b(package).hexdigest()))
        self.assertNotIn("expires", fields)
        self.assertLessEqual(abs(int(fields["issued"]) - time.time()), 60)
        with zipfile.ZipFile(os.path.join(self.site, "update/2.0/app.sh-2.0.zip")) as archive:
            infos = archive.infolist()
            self.assertEqual([item[8] for item in items], [info.filename for info in infos])
            for item, info in zip(items, infos):
                data = b"" if info.is_dir() else archive.read(info)
                self.assertEqual(item[:2], [str(info.file_size), "%o" % (info.external_attr >> 16)])
                self.assertEqual(item[4], hashlib.blake2b(data, digest_size=32).hexdigest())
                # Where the item's data lies: its local header, compressed size and method.
                self.assertEqual(item[5:8], [str(info.header_offset), str(info.compress_size), str(info.compress_type)])
        self.assertEqual(dict((item[8], int(item[3])) for item in items)["docs/CHANGES.txt"], 1577934244)
        verified = subprocess.run(["minisign", "-V", "-p", self.path("minisign.pub"),
                                   "-m", os.path.join(self.site, "update/2.0/app.sh-2.0.zip.manifest")],
                                  timeout=20, capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertIn("Trusted comment: app.sh 2.0 release 1", verified.stdout)

    def test_release_numbers_grow_and_a_number_that_does_not_is_refused(self):
        self.assertEqual(self.publish("app.sh", "1.0").returncode, 0)
        self.assertEqual(self.publish("app.sh", "2.0").returncode, 0)
        self.assertEqual(self.manifest("2.0")[0]["release"], "2")
        self.assertEqual(self.publish("app.sh", "3.0", extra=["--release", "7"]).returncode, 0)
        self.assertEqual(self.manifest("3.0")[0]["release"], "7")
        for number in ("7", "5"):
            refused = self.publish("app.sh", "4.0", extra=["--release", number])
            self.assertEqual(refused.returncode, 2)
            self.assertIn(b"release %s is not higher than the site's release 7" % number.encode(), refused.stderr)
        self.assertEqual(self.read_site("version/app.sh"), b"app.sh:app.sh-3.0.zip:3.0", "nothing changed")

    def test_refresh_signs_the_current_release_again_with_a_new_expiry(self):
        self.assertEqual(self.publish("app.sh", extra=["--expires", "2"]).returncode, 0)
        fields, items = self.manifest()
        self.assertEqual(int(fields["expires"]) - int(fields["issued"]), 2 * 24 * 3600)
        refreshed = subprocess.run(["faketime", "-f", "+1d", PUBLISH, "--refresh", "--site", self.site, "--program",
                                    "app.sh", "--key", self.path("minisign.key"), "--expires", "3"],
                                   timeout=60, capture_output=True)
        self.assertEqual(refreshed.returncode, 0, refreshed.stderr)
        again, again_items = self.manifest()
        self.assertEqual(again["release"], fields["release"])
        self.assertEqual((again["package"], again_items), (fields["package"], items))
        self.assertGreater(int(again["issued"]), int(fields["issued"]))
        self.assertEqual(int(again["expires"]) - int(again["issued"]), 3 * 24 * 3600)
        verified = subprocess.run(["minisign", "-V", "-p", self.path("minisign.pub"),
                                   "-m", os.path.join(self.site, "update/2.0/app.sh-2.0.zip.manifest")],
                                  timeout=20, capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stderr)

    def test_each_changed_item_gets_a_patch_from_the_release_before(self):
        first = {"app.sh": b"#!/bin/sh\necho 1\n", "lib/data.bin": text(1, 200000),
                 "lib/other name.txt": text(2, 50000), "same.txt": text(3, 30000), "noise.bin": os.urandom(4000)}
        second = dict(first, **{"app.sh": b"#!/bin/sh\necho 2\n", "noise.bin": os.urandom(4000),
                                "lib/data.bin": edited(first["lib/data.bin"], 1),
                                "lib/other name.txt": edited(first["lib/other name.txt"], 2)})
        self.release(first, "1.0")
        published = self.release(second, "2.0")

        lines = self.patch_lines("2.0")
        # same.txt is unchanged; the patches of app.sh and noise.bin would not be smaller than their data.
        self.assertEqual([(line[0], line[5]) for line in lines], [("app.sh-2.0.zip.patch-from-1", "lib/data.bin"),
                                                                 ("app.sh-2.0.zip.patch-from-1", "lib/other name.txt")])
        self.assertEqual([int(line[1]) for line in lines], [0, int(lines[0][2])])
        patch_file = self.read_site("update/2.0/app.sh-2.0.zip.patch-from-1")
        self.assertEqual(len(patch_file), sum(int(line[2]) for line in lines))
        self.assertIn(os.path.join(self.site, "update/2.0/app.sh-2.0.zip.patch-from-1").encode(),
                      published.stdout.splitlines())
        old_hashes, new_items = self.item_hashes("1.0"), {item[8]: item for item in self.manifest("2.0")[1]}
        for line in lines:
            with self.subTest(path=line[5]):
                self.assertEqual(line[4], old_hashes[line[5]])
                new = self.applied("2.0", line, first[line[5]])
                self.assertEqual(new, second[line[5]])
                self.assertEqual(blake2b_256(new), new_items[line[5]][4])
                self.assertLess(int(line[2]), int(new_items[line[5]][6]), "smaller than the compressed item")

        refreshed = subprocess.run([PUBLISH, "--refresh", "--site", self.site, "--program", "app.sh",
                                    "--key", self.path("minisign.key"), "--expires", "3"],
                                   timeout=60, capture_output=True)
        self.assertEqual(refreshed.returncode, 0, refreshed.stderr)
        self.assertEqual(self.patch_lines("2.0"), lines, "a refresh keeps the patches")

    def test_patches_from_two_releases_before_one_per_old_data(self):
        data, other, same = text(1, 200000), text(2, 100000), text(3, 30000)
        releases = [{"data.bin": data, "other.bin": other, "same.txt": same},
                    {"data.bin": edited(data, 1), "other.bin": other, "same.txt": same},
                    {"data.bin": edited(data, 2), "other.bin": edited(other, 2), "same.txt": same,
                     "added.bin": text(4, 50000)}]
        for number, files in enumerate(releases, 1):
            self.release(files, "%d.0" % number)

        lines = self.patch_lines("3.0")
        # other.bin's old data was release 1's and 2's: one patch, from release 2.
        self.assertEqual([(line[0], line[5]) for line in lines], [("app.sh-3.0.zip.patch-from-1", "data.bin"),
                                                                 ("app.sh-3.0.zip.patch-from-2", "data.bin"),
                                                                 ("app.sh-3.0.zip.patch-from-2", "other.bin")])
        self.assertEqual([line[1] for line in lines], ["0", "0", lines[1][2]])
        for line in lines:
            old = releases[int(line[0].rsplit("-", 1)[1]) - 1][line[5]]
            with self.subTest(file=line[0], path=line[5]):
                self.assertEqual(line[4], blake2b_256(old))
                self.assertEqual(self.applied("3.0", line, old), releases[2][line[5]])

        self.release(dict(releases[2], **{"data.bin": edited(data, 3)}), "4.0", extra=["--previous", "1"])
        self.assertEqual([(line[0], line[5]) for line in self.patch_lines("4.0")],
                         [("app.sh-4.0.zip.patch-from-3", "data.bin")])

    def test_no_patches_without_earlier_manifests_or_packages(self):
        first, second = {"data.bin": text(1, 200000)}, {"data.bin": edited(text(1, 200000), 1)}

        def changed_package():
            with open(os.path.join(self.site, "update/1.0/app.sh-1.0.zip"), "ab") as f:
                f.write(b"\0")

        def missing_package():
            os.remove(os.path.join(self.site, "update/1.0/app.sh-1.0.zip"))

        signed = lambda: self.release(first, "1.0")
        # (case, what makes release 1, publish's extra arguments, its note)
        for case, steps, extra, message in [
                ("a site of the earlier form", [lambda: self.release(first, "1.0", key=False)], [], b""),
                ("--previous 0", [signed], ["--previous", "0"], b""),
                ("a changed package", [signed, changed_package], [], b"is not the one it names (length or hash)"),
                ("a missing package", [signed, missing_package], [], b"its package 'app.sh-1.0.zip' is not beside it")]:
            with self.subTest(case=case):
                self.site = self.path("site-%s" % case.replace(" ", "-"))
                for step in steps:
                    step()
                published = self.release(second, "2.0", extra=extra)
                self.assertEqual(self.patch_lines("2.0"), [])
                self.assertEqual([name for name in self.site_files() if "patch" in name], [])
                self.assertIn(message, published.stderr)

        self.site = self.path("site-unsigned")
        self.release(first, "1.0")
        self.release(second, "2.0")
        self.assertEqual(len(self.patch_lines("2.0")), 1)
        self.assertEqual(self.publish("app.sh", "2.0", key=False).returncode, 0)
        self.assertEqual([name for name in self.site_files() if name.startswith("update/2.0")],
                         ["update/2.0/app.sh-2.0.zip"], "an unsigned package leaves no patch of the one it replaced")

    def test_names_the_reply_or_the_server_cannot_carry_are_refused(self):
        for program, version in [("a:b", "2.0"), ("a\\b", "2.0"), ("a\tb", "2.0"), ("a\x7fb", "2.0"),
                                 (".app", "2.0"), ("bin/.app", "2.0"), ("../app", "2.0"), ("bin/../app", "2.0"),
                                 ("", "2.0"), ("/app", "2.0"), ("bin//app", "2.0"), ("app/", "2.0"),
                                 ("app", "2:0"), ("app", "2/0"), ("app", "2\\0"), ("app", "2\n0"),
                                 ("app", ".."), ("app", ".2"), ("app", "")]:
            with self.subTest(program=program, version=version):
                result = self.publish(program, version)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"publish: ", result.stderr)
                self.assertFalse(os.path.exists(self.site))

    def test_secret_key_or_site_inside_the_new_files_is_refused(self):
        shipped_key = os.path.join(self.new, "minisign.key")
        shutil.copy(self.path("minisign.key"), shipped_key)
        result = self.publish("app.sh", key=shipped_key)
        self.assertEqual(result.returncode, 2, result.stderr)
        os.remove(shipped_key)
        result = self.publish("app.sh", key=False, site=os.path.join(self.new, "site"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertFalse(os.path.exists(self.site) or os.path.exists(os.path.join(self.new, "site")))

    def test_readme_nginx_block_serves_the_site_and_nothing_else(self):
        self.assertEqual(self.publish("app.sh").returncode, 0)
        self.assertEqual(self.publish("bin/app").returncode, 0)
        for relative in ("version/.hidden", "version/bin/.hidden", "secret", ".secret", "update/2.0/.part"):
            with open(os.path.join(self.site, relative), "wb") as f:
                f.write(b"must not be served")
        with open(os.path.join(self.home, "outside"), "wb") as f:
            f.write(b"must not be served")
        nginx = Nginx(self.home, self.site, readme_server_block())
        self.addCleanup(nginx.close)

        query = "/version/appinfo.php?filename=%s&format=json"
        for name, body in [("app.sh", b"app.sh:app.sh-2.0.zip:2.0"), ("bin/app", b"bin/app:bin-app-2.0.zip:2.0")]:
            with self.subTest(name=name):
                self.assertEqual(nginx.get(query % name), (200, body))
        for name in [".hidden", "bin/.hidden", "../secret", "../.secret", "../../outside", "./app.sh",
                     "bin/../app.sh", "%2e%2e/secret", "..%2fsecret", "bin%2fapp", "app.sh/", "/app.sh",
                     "bin//app", "", "bin", "app.sh%00", "app%20sh", "app.sh;", "nothing"]:
            with self.subTest(name=name):
                self.assertEqual(nginx.get(query % name)[0], 404)
        self.assertEqual(nginx.get("/version/appinfo.php?format=json")[0], 404)
        self.assertEqual(nginx.get("/update/2.0/app.sh-2.0.zip"), (200, self.read_site("update/2.0/app.sh-2.0.zip")))
        self.assertEqual(nginx.get("/update/2.0/app.sh-2.0.zip.minisig")[0], 200)
        for target in ["/update/2.0/.part", "/update/2.0/", "/update/../secret", "/update/%2e%2e/.secret",
                       "/secret", "/.secret", "/version/app.sh", "/version/.hidden"]:
            with self.subTest(target=target):
                self.assertEqual(nginx.get(target)[0], 404)

    def test_demo_serves_with_the_readme_block(self):
        with open(os.path.join(ROOT, "scripts", "demo-files", "nginx.conf")) as f:
            demo = f.read()
        readme = readme_server_block()
        readme = readme.replace("listen 80;", "listen 127.0.0.1:@PORT@;").replace(
            "root /srv/updates/site;", "root @SITE@;")
        self.assertIn(readme, demo)


if __name__ == "__main__":
    unittest.main()
