"""Updates over a link that breaks: the real updater against a loopback
server (flaky_server.py) that cuts its replies, answers with errors for a
while, ignores ranges or changes the file between two tries, and, with a
certificate made at test time, speaks HTTPS. Each case checks the package's
bytes, the requests that were sent (Range and If-Range included), the log
lines and the outcome."""

import os
import random
import re
import subprocess
import time
import unittest

from flaky_server import FlakyServer, Resource, Version, body_resource, http_date
from update_test import (DONE, NETWORK_ERROR, NOT_DOWNLOADED, RUN_TO_ITS_END, WINE_RUN, UpdaterRun, closed_port,
                         make_zip, signed_release)

MIB = 1 << 20
QUERY = "/version/appinfo.php"
PACKAGE = "/update/v2/package.zip"
SIGNATURE = PACKAGE + ".minisig"
REPLY = b"1.0.2:package.zip:v2"
ETAG = '"v1-etag"'
NEW_ETAG = '"v2-etag"'
LAST_MODIFIED = http_date(1704110400)
ERROR = "에러 - ".encode("cp949")  # the start of every error the window shows
INVALID_CA = "에러 - 네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Invalid CA Cert)".encode("cp949")
WAITING = "재시도 대기 중 (%d/%d)…"  # the bar's text during a wait
RETRY_LINE = re.compile(rb"retry (\d+)/(\d+) in (\d+\.\d) s : (network error \d+|HTTP status \d+) \((.*)\)$")
# Where the system's libcurl finds its trusted roots (Debian's bundle).
SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

# The package's resumptions. cuts: where the first replies break ("close":
# the connection ends early, "reset": it is reset; an offset of 0 is the
# package's end, -1 its last byte). package: what each request for the
# package carried, (Range start or None, If-Range or None); a start of
# ("<=", N) is one that a reset may have left below N, or none at all when
# the reset took everything (as under Wine). retries: the reasons of the
# retry lines, in order; ks: their K of "K/3", by default all 1, since each
# follows a try that brought bytes (the wait is then about 1 s). statuses:
# error replies, as in STATUSES (None: the file as usual). again: a
# resumption that does not fit is followed at once, without a wait or a
# retry, by a request for the whole. whole: False where the update ends in
# the download's failure.
RESUMES = {
    # More breaks than retries: each try that brought bytes gives them back.
    "cuts_every_8_mib": dict(size=36 * MIB, cuts=[(n * 8 * MIB, "close") for n in (1, 2, 3, 4)],
                             package=[(None, None)] + [(n * 8 * MIB, ETAG) for n in (1, 2, 3, 4)],
                             retries=["network error 12030"] * 4),
    # Random points at least 1 MiB apart, with a date for If-Range.
    "random_cuts_last_modified": dict(size=6 * MIB, random_cuts=4, validators=dict(last_modified=LAST_MODIFIED),
                                      retries=["network error 12030"] * 4),
    "reset": dict(size=4 * MIB, cuts=[(2 * MIB, "reset")], package=[(None, None), (("<=", 2 * MIB), ETAG)],
                  retries=[("network error 12030", "network error 12031")]),
    "cut_before_the_last_byte": dict(size=2 * MIB, cuts=[(-1, "close")], package=[(None, None), (-1, ETAG)],
                                     retries=["network error 12030"]),
    "chunked_cut": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], chunked=True,
                        package=[(None, None), (1 * MIB, ETAG)], retries=["network error 12030"]),
    # Every byte came, but not the empty chunk that ends them: the rest is asked for, and
    # the server, which has no rest, says so; the package comes again from its start.
    "chunked_cut_before_its_end": dict(size=2 * MIB, cuts=[(0, "close")], chunked=True,
                                       package=[(None, None), (0, ETAG), (None, None)],
                                       retries=["network error 12030"], again=True,
                                       logged=[b"resume refused : HTTP status 416, again from byte 0"]),
    "server_ignores_ranges": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], ranges=False,
                                  package=[(None, None), (1 * MIB, ETAG)], retries=["network error 12030"],
                                  logged=[b"resume refused : HTTP status 200, again from byte 0"]),
    "file_changed": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], changed=True,
                         package=[(None, None), (1 * MIB, ETAG)], retries=["network error 12030"],
                         logged=[b"resume refused : HTTP status 200, again from byte 0"]),
    "no_validator_starts_again": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], validators={},
                                      package=[(None, None), (None, None)], retries=["network error 12030"]),
    "range_not_satisfiable": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], range_faults=["416"],
                                  package=[(None, None), (1 * MIB, ETAG), (None, None)],
                                  retries=["network error 12030"], again=True,
                                  logged=[b"resume refused : HTTP status 416, again from byte 0"]),
    "content_range_other_start": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], range_faults=["wrong start"],
                                      package=[(None, None), (1 * MIB, ETAG), (None, None)],
                                      retries=["network error 12030"], again=True,
                                      logged=[b"resume refused : Content-Range bytes %d-" % (MIB + 1)]),
    "content_range_other_total": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], range_faults=["wrong total"],
                                      package=[(None, None), (1 * MIB, ETAG), (None, None)],
                                      retries=["network error 12030"], again=True,
                                      logged=[b"resume refused : Content-Range bytes %d-" % MIB]),
    # Bytes give the retries back, but tries without any use them up: 1, 2, 3 of 3.
    "busy_after_a_cut": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], statuses=[None] + [(503, {})] * 3,
                             package=[(None, None)] + [(1 * MIB, ETAG)] * 3, ks=[1, 2, 3],
                             retries=["network error 12030", "HTTP status 503", "HTTP status 503"], whole=False),
    "no_retries": dict(size=2 * MIB, cuts=[(1 * MIB, "close")], settings=b"RETRIES=0\r\n",
                       package=[(None, None)], retries=[], whole=False),
}

# Error replies: {path: [(status, headers), ...]} answered before the real
# reply; waits: the nominal wait before each retry (Retry-After's when it
# counts); retries: RETRIES, when set; whole: whether the update ends done.
STATUSES = {
    "query_503_twice": dict(statuses={QUERY: [(503, {}), (503, {})]}, waits=[1, 2]),
    "package_408_then_500": dict(statuses={PACKAGE: [(408, {}), (500, {})]}, waits=[1, 2]),
    "package_429_retry_after": dict(statuses={PACKAGE: [(429, {"Retry-After": "3"})]}, waits=[3], exact=True),
    "package_503_retry_after_too_long": dict(statuses={PACKAGE: [(503, {"Retry-After": "3600"})]}, waits=[1]),
    "package_404_not_retried": dict(statuses={PACKAGE: [(404, {})]}, waits=[], whole=False),
    # With RETRIES=1 the second 503 is the last try's: its body goes on as the package.
    "package_503_past_the_last_try": dict(statuses={PACKAGE: [(503, {}), (503, {})]}, retries=1, waits=[1],
                                          whole=False),
}


class FlakyLink(UpdaterRun):
    def setUp(self):
        super().setUp()
        self.trusted = None  # a certificate the run trusts, for HTTPS

    # --- what the server serves ------------------------------------------------------

    def package(self, size, seed, name="v1"):
        """A package of the new program and size random bytes; (its bytes, the random bytes)."""
        folder = os.path.join(self.home, "package-" + name)
        os.makedirs(folder)
        blob = random.Random(seed).randbytes(size)
        return make_zip(folder, {self.program: self.app_v2, "data/blob.bin": blob}), blob

    def settings(self, lines):
        self.write("Kestrune.ini", b"[UPDATE]\r\n" + lines)

    def serve_flaky(self, resources, **tls):
        self.server = FlakyServer(resources, **tls)
        return self.server.address()

    # --- the run ---------------------------------------------------------------------

    def updater_command(self, updater, seconds=None):
        """With a trusted certificate, the run trusts it alone: on Linux a private mount
        namespace puts it in place of the system's bundle; under Wine a helper adds it
        to the run's own prefix and then starts the updater."""
        command, env = super().updater_command(updater, seconds)
        if not self.trusted:
            return command, env
        if self.windows:
            helper = os.environ.get("VELMORA_TRUST_AND_RUN", "")
            self.assertTrue(os.path.isfile(helper), "VELMORA_TRUST_AND_RUN must name the built trust_and_run.exe")
            return [WINE_RUN, helper, windows_path(self.trusted), windows_path(updater)], env
        unshare = ["unshare", "-m", "--propagation", "private"]
        self.require_namespaces(unshare)
        script = ('bundle="$1"; shift; mount --bind "$bundle" %s || exit 77\n%s\nexit $status\n'
                  % (SYSTEM_CA_BUNDLE, RUN_TO_ITS_END))
        return unshare + ["sh", "-c", script, "sh", self.trusted] + command, env

    def run_to_end(self, whole):
        """Runs the update: to its end when whole (failing as soon as an error shows),
        else until the download's failure shows."""
        if whole:
            process, _ = self.start_updater(self.address)
            deadline = time.monotonic() + self.platform.bound
            while process.poll() is None:
                if any(m.startswith(ERROR) for m in self.safe_messages()):
                    self.fail("an error instead of the update's end; the log: %s" % self.log_text())
                if time.monotonic() > deadline:
                    self.fail("the update did not end within %d s; the log: %s" % (self.platform.bound,
                                                                                   self.log_text()))
                time.sleep(0.05)
        else:
            self.assertFalse(self.run_updater(self.address, expect_exit=False, until=self.logged(NOT_DOWNLOADED)))
        return self.log_messages()

    # --- checks ----------------------------------------------------------------------

    def url(self, path):
        return ("%s%s" % (self.server.address(), path[1:])).encode()

    def assert_outcome(self, messages, whole, blob=None):
        if whole:
            self.assertIn(DONE, messages)
            self.assertEqual(self.read(self.program), self.app_v2)
            self.assertTrue(self.read("data/blob.bin") == blob, "the package's bytes arrived whole")
            self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        else:
            self.assertEqual(messages[-1], NOT_DOWNLOADED)
            self.assertNotIn(DONE, messages)
            self.assertEqual(self.read(self.program), self.app_v1)
            self.assertFalse(os.path.exists(os.path.join(self.app, "data", "blob.bin")))

    def retry_lines(self, messages):
        """(K, N, logged wait, reason, URL) of every retry line, in order."""
        found = []
        for message in messages:
            if message.startswith(b"retry "):
                match = RETRY_LINE.match(message)
                self.assertTrue(match, "a retry line of another form: %r" % message)
                k, n, wait, reason, url = match.groups()
                found.append((int(k), int(n), float(wait), reason.decode(), url))
        return found

    def assert_waits(self, lines, requests, nominal, exact=False):
        """Each logged wait is the nominal one (within its quarter of spread,
        or exactly) and is the time that passed between a reply's end and the
        next request."""
        self.assertEqual(len(requests), len(lines) + 1, "one request more than retries: %r" % requests)
        slack = 3.0 if self.windows else 1.0  # a new connection and the step's own work
        for (k, _, wait, _, _), expected, before, after in zip(lines, nominal, requests, requests[1:]):
            low, high = (expected, expected) if exact else (0.75 * expected, 1.25 * expected)
            self.assertTrue(low - 0.05 <= wait <= high + 0.05, "retry %d waits %.1f s, not %.2f to %.2f s"
                            % (k, wait, low, high))
            gap = after.at - before.ended
            self.assertTrue(wait - 0.1 <= gap <= wait + slack, "retry %d: %.2f s between the tries, %.1f s logged"
                            % (k, gap, wait))

    def assert_no_partial_package(self):
        work = os.path.join(self.app, "PatchTemp")
        self.assertEqual(os.listdir(work) if os.path.isdir(work) else [], [], "nothing is left in the work folder")

    # --- the cases -------------------------------------------------------------------

    def check_resume(self, case):
        row = RESUMES[case]
        if row.get("chunked"):
            self.skip_on_windows("WinINet ends a chunked reply that is cut short as if it were whole, with no "
                                 "error, and a chunked reply has no length to count against: the cut package "
                                 "is taken as whole (unpacking or the signature then refuses it)")
        size = row["size"]
        data, blob = self.package(size, seed=len(case))
        validators = row.get("validators", dict(etag=ETAG))
        versions = [Version(data, **validators)]
        if row.get("changed"):
            new_data, blob = self.package(size, seed=len(case) + 1, name="v2")
            versions.append(Version(new_data, etag=NEW_ETAG))
        end = len(data)
        if "random_cuts" in row:
            seed = random.randrange(1 << 30)
            # At least 1 MiB apart: a try gives the retries back only for that much more.
            count = row["random_cuts"]
            offsets = [start + (n + 1) * MIB for n, start in
                       enumerate(sorted(random.Random(seed).sample(range(0, end - count * MIB), count)))]
            cuts = [(offset, "close") for offset in offsets]
            expected = [(None, None)] + [(offset, validators["last_modified"]) for offset in offsets]
        else:
            seed = None
            cuts = [((offset + end - 1) % end + 1, how) for offset, how in row["cuts"]]
            expected = [((start + end - 1) % end + 1 if isinstance(start, int) else start, validator)
                        for start, validator in row["package"]]
        package = Resource(versions, cuts=cuts, ranges=row.get("ranges", True), statuses=row.get("statuses", ()),
                           range_faults=row.get("range_faults", ()), chunked=row.get("chunked", False))
        self.settings(row.get("settings", b""))
        self.address = self.serve_flaky({QUERY: body_resource(REPLY), PACKAGE: package})
        whole = row.get("whole", True)

        messages = self.run_to_end(whole)

        about = "cuts %r (seed %r); the log: %s" % (cuts, seed, self.log_text())
        sent = self.server.requests_to(PACKAGE)
        self.assertEqual(len(sent), len(expected), "package requests %r; %s" % (sent, about))
        for request, (start, validator) in zip(sent, expected):
            if isinstance(start, tuple) and request.range is None:
                validator = None  # a reset took all that had arrived: the whole again
            elif isinstance(start, tuple):  # a reset may take what was on its way: at most where it broke
                self.assertRegex(request.range, r"^bytes=\d+-$", about)
                self.assertTrue(0 < int(request.range[6:-1]) <= start[1], "%r; %s" % (request, about))
            else:
                self.assertEqual(request.range, None if start is None else "bytes=%d-" % start, about)
            self.assertEqual(request.if_range, validator, about)
        lines = self.retry_lines(messages)
        self.assertEqual(len(lines), len(row["retries"]), about)
        ks = row.get("ks", [1] * len(lines))
        for line, reason, k in zip(lines, row["retries"], ks):
            self.assertEqual(line[:2], (k, 3), about)
            self.assertIn(line[3], reason if isinstance(reason, tuple) else (reason,), about)
            self.assertEqual(line[4], self.url(PACKAGE), about)
        for text in row.get("logged", []):
            self.assertTrue(any(m.startswith(text) and m.endswith(b"(" + self.url(PACKAGE) + b")")
                                for m in messages), "%r not logged; %s" % (text, about))
        resumed = [m for m in messages if m.startswith(b"resume at byte ")]
        resumes = [r for r in sent if r.status == 206]
        if not row.get("again") and row.get("ranges", True) and not row.get("changed"):
            self.assertEqual(resumed, [b"resume at byte %s of %d (%s)" % (r.range[6:-1].encode(), end,
                                                                          self.url(PACKAGE)) for r in resumes],
                             about)
        if not row.get("again"):
            self.assert_waits(lines, sent, [2 ** (k - 1) for k in ks])
        if case == "cuts_every_8_mib":  # no more bytes than the package's on the wire, but headers
            self.assertLess(self.server.wire_bytes, end + 4096, about)
        self.assert_outcome(messages, whole, blob)

    def check_statuses(self, case):
        row = STATUSES[case]
        data, blob = self.package(64 * 1024, seed=7)
        resources = {QUERY: body_resource(REPLY), PACKAGE: Resource([Version(data, etag=ETAG)])}
        for path, statuses in row["statuses"].items():
            resources[path].statuses = list(statuses)
        retries = row.get("retries", 3)
        if "retries" in row:
            self.settings(b"RETRIES=%d\r\n" % retries)
        self.address = self.serve_flaky(resources)
        whole = row.get("whole", True)

        messages = self.run_to_end(whole)

        about = "the log: %s" % self.log_text()
        (path, statuses), = row["statuses"].items()
        lines = self.retry_lines(messages)
        self.assertEqual([(k, n, reason, url) for k, n, _, reason, url in lines],
                         [(k, retries, "HTTP status %d" % status, self.url(path))
                          for k, (status, _) in enumerate(statuses[:len(row["waits"])], 1)], about)
        sent = self.server.requests_to(path)
        self.assertEqual([r.status for r in sent], [s for s, _ in statuses] + ([200] if whole else []), about)
        self.assert_waits(lines, sent, row["waits"], row.get("exact", False))
        if path == QUERY:
            self.assertEqual(sum(m.startswith(b"URL : ") for m in messages), len(sent), about)
            self.assertEqual([m for m in messages if m.startswith(b"response : ")][-1:], [b"response : " + REPLY])
        else:
            self.assertEqual(len(self.server.requests_to(QUERY)), 1)
            self.assertTrue(all(r.range is None for r in sent), "no range after an error reply: %r" % sent)
        self.assert_outcome(messages, whole, blob)

    def check_escape_during_wait(self, path):
        """Esc while a retry waits (20 s, as the server asked) closes the window at
        once. The package's wait comes after a try that broke off: the bytes it
        kept for the resumption go too."""
        data, _ = self.package(64 * 1024, seed=3)
        resources = {QUERY: body_resource(REPLY),
                     PACKAGE: Resource([Version(data, etag=ETAG)], cuts=[(32 * 1024, "close")])}
        busy = [(503, {"Retry-After": "20"})]
        resources[path].statuses = busy if path == QUERY else [None] + busy
        retry = 1 if path == QUERY else 2
        address = self.serve_flaky(resources)
        process, env = self.start_updater(address)
        waiting = b"retry %d/3 in 20.0 s : HTTP status 503 (%s)" % (retry, self.url(path))
        self.wait_for(lambda: waiting in self.safe_messages(), self.platform.bound,
                      "the retry's line %r; the log: %s" % (waiting, self.log_text()))
        if path == PACKAGE:
            work = os.path.join(self.app, "PatchTemp")
            self.assertNotEqual(os.listdir(work), [], "the bytes of the try that broke off are kept while it waits")
        if self.windows:
            shown = self.read_dialog()
            self.assertEqual(shown["bar"][3], (WAITING % (retry, 3)).encode("cp949"), "the bar's text: %r" % (shown,))
        else:
            self.save_screenshot(env, "flaky_link_waiting.png")
        pressed, ended = self.escape(process, env, "the wait")
        # Under Wine, hiding the window alone takes 2 s (update_test.py's Esc scenario says why).
        bound = 1.0 + (2.0 if self.windows else 0.0)
        self.assertLess(ended - pressed, bound, "the updater took %.1f s to end after Esc" % (ended - pressed))
        self.assertEqual(len(self.server.requests_to(path)), retry, "no more tries after Esc")
        self.assertEqual(self.server.requests_to(SIGNATURE), [])
        self.assert_no_partial_package()
        self.assertEqual(self.read(self.program), self.app_v1)
        self.assertEqual(self.log_messages()[-1], waiting)

    def safe_messages(self):
        try:
            return self.log_messages()
        except (IndexError, OSError):
            return []

    def make_certificate(self):
        """A self-signed certificate for 127.0.0.1 (as an address and as a DNS name:
        Wine matches DNS names only); (certificate, key)."""
        certificate, key = os.path.join(self.home, "server.pem"), os.path.join(self.home, "server.key")
        try:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=Velmora-Flaky",
                            "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"], check=True, timeout=30,
                           stdin=subprocess.DEVNULL, capture_output=True)
        except (OSError, subprocess.SubprocessError) as error:
            self.fail("openssl could not make the test certificate: %s" % error)
        return certificate, key

    def signed(self, data):
        """A minisign key of the test's own in Kestrune.ini; the package's signature,
        and its release manifest and the manifest's signature, as resources."""
        public, secret = os.path.join(self.home, "key.pub"), os.path.join(self.home, "key.sec")
        path = os.path.join(self.home, "package.zip")
        with open(path, "wb") as f:
            f.write(data)
        for command in (["minisign", "-G", "-W", "-p", public, "-s", secret],
                        ["minisign", "-S", "-s", secret, "-m", path, "-t", "app 2.0"]):
            subprocess.run(command, check=True, timeout=20, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(public) as f:
            self.settings(b"PUBLIC_KEY=" + f.read().splitlines()[1].encode() + b"\r\n")
        with open(path + ".minisig", "rb") as f:
            signature = f.read()
        release = {PACKAGE + suffix: body_resource(text)
                   for suffix, text in signed_release(path, self.program, secret).items()}
        return signature, release

    # Resumptions.
    def test_resume_cuts_every_8_mib(self):
        self.check_resume("cuts_every_8_mib")

    def test_resume_random_cuts_last_modified(self):
        self.check_resume("random_cuts_last_modified")

    def test_resume_after_a_reset(self):
        self.check_resume("reset")

    def test_resume_cut_before_the_last_byte(self):
        self.check_resume("cut_before_the_last_byte")

    def test_resume_chunked_cut(self):
        self.check_resume("chunked_cut")

    def test_resume_chunked_cut_before_its_end(self):
        self.check_resume("chunked_cut_before_its_end")

    def test_resume_server_ignores_ranges(self):
        self.check_resume("server_ignores_ranges")

    def test_resume_file_changed(self):
        self.check_resume("file_changed")

    def test_resume_no_validator_starts_again(self):
        self.check_resume("no_validator_starts_again")

    def test_resume_range_not_satisfiable(self):
        self.check_resume("range_not_satisfiable")

    def test_resume_content_range_other_start(self):
        self.check_resume("content_range_other_start")

    def test_resume_content_range_other_total(self):
        self.check_resume("content_range_other_total")

    def test_resume_busy_after_a_cut(self):
        self.check_resume("busy_after_a_cut")

    def test_resume_no_retries(self):
        self.check_resume("no_retries")

    # Error replies.
    def test_status_query_503_twice(self):
        self.check_statuses("query_503_twice")

    def test_status_package_408_then_500(self):
        self.check_statuses("package_408_then_500")

    def test_status_package_429_retry_after(self):
        self.check_statuses("package_429_retry_after")

    def test_status_package_503_retry_after_too_long(self):
        self.check_statuses("package_503_retry_after_too_long")

    def test_status_package_404_not_retried(self):
        self.check_statuses("package_404_not_retried")

    def test_status_package_503_past_the_last_try(self):
        self.check_statuses("package_503_past_the_last_try")

    # Esc while a retry waits.
    def test_escape_during_the_query_wait(self):
        self.check_escape_during_wait(QUERY)

    def test_escape_during_the_package_wait(self):
        self.check_escape_during_wait(PACKAGE)

    def test_refused_connection_after_the_last_try(self):
        self.settings(b"RETRIES=2\r\n")
        port = closed_port()
        self.assertFalse(self.run_updater("http://127.0.0.1:%d/" % port, expect_exit=False,
                                          until=self.logged(NETWORK_ERROR)))
        messages = self.log_messages()
        lines = self.retry_lines(messages)
        url = b"http://127.0.0.1:%d/version/appinfo.php" % port
        self.assertEqual([(k, n, reason, u) for k, n, _, reason, u in lines],
                         [(1, 2, "network error 12029", url), (2, 2, "network error 12029", url)], self.log_text())
        for (_, _, wait, _, _), nominal in zip(lines, (1, 2)):
            self.assertTrue(0.75 * nominal - 0.05 <= wait <= 1.25 * nominal + 0.05, "a wait of %.1f s" % wait)
        self.assertEqual(sum(m.startswith(b"URL : ") for m in messages), 3, "three tries")
        self.assertEqual(sum(m.startswith("에러".encode("cp949")) for m in messages), 1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")), "no step after the query")
        self.assertEqual(self.read(self.program), self.app_v1)

    # HTTPS: the query, the package and its signature, each through its own break.
    def test_https_signed_through_breaks(self):
        certificate, key = self.make_certificate()
        self.trusted = certificate
        data, blob = self.package(2 * MIB, seed=5)
        signature, release = self.signed(data)
        resources = {**release, QUERY: body_resource(REPLY),
                     PACKAGE: Resource([Version(data, etag=ETAG)], cuts=[(MIB, "close")]),
                     SIGNATURE: body_resource(signature, statuses=[(503, {"Retry-After": "1"})])}
        self.address = self.serve_flaky(resources, certificate=certificate, key=key)
        self.assertTrue(self.address.startswith("https://"))

        messages = self.run_to_end(True)

        about = "the log: %s" % self.log_text()
        self.assertIn(b"URL : " + self.url(QUERY), messages, about)
        self.assertEqual([r.status for r in self.server.requests_to(QUERY)], [200], about)
        self.assertEqual([(r.range, r.if_range) for r in self.server.requests_to(PACKAGE)],
                         [(None, None), ("bytes=%d-" % MIB, ETAG)], about)
        self.assertEqual([r.status for r in self.server.requests_to(SIGNATURE)], [503, 200], about)
        lines = self.retry_lines(messages)
        self.assertEqual([(k, reason, url) for k, _, _, reason, url in lines],
                         [(1, "network error 12030", self.url(PACKAGE)), (1, "HTTP status 503", self.url(SIGNATURE))],
                         about)
        self.assertEqual(lines[1][2], 1.0, "Retry-After: 1 is the wait")
        self.assertTrue(any(m.startswith(b"signature : key ") for m in messages), about)
        self.assert_outcome(messages, True, blob)

    def test_https_untrusted_certificate_is_not_retried(self):
        certificate, key = self.make_certificate()
        self.address = self.serve_flaky({QUERY: body_resource(REPLY)}, certificate=certificate, key=key)
        self.assertFalse(self.run_updater(self.address, expect_exit=False, until=self.logged(INVALID_CA)))
        messages = self.log_messages()
        self.assertEqual(self.retry_lines(messages), [], self.log_text())
        self.assertEqual(self.server.requests, [], "no request got past the certificate")
        self.assertIn(b"URL : " + self.url(QUERY), messages)


def windows_path(path):
    """A Linux path as Wine's programs see it, on its drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


if __name__ == "__main__":
    unittest.main()
