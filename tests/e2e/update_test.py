"""A whole update, run by the real VelmoraUpdater in a window under Xvfb,
against an update server on 127.0.0.1 that serves a package made by zip."""

import http.server
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

UPDATER = os.environ.get("VELMORA_UPDATER", "")

# Bounds for every wait on the display: an X tool answers in milliseconds,
# a window shows within a few seconds even on a busy machine.
X_TOOL_SECONDS = 5
X_START_SECONDS = 10
X_WAIT_SECONDS = 10

# What the updater shows, as it logs it (CP949).
PREPARING = "업데이트 모듈을 준비 중 입니다.".encode("cp949")
DOWNLOADING = "최신 버전을 다운로드 중 입니다.".encode("cp949")
UNPACKING = "설치 준비 중 입니다.".encode("cp949")
INSTALLING = "최신 버전으로 업데이트 중 입니다.".encode("cp949")
FINISHING = "설치를 마무리 중 입니다.".encode("cp949")
DONE = "업데이트를 성공적으로 완료 하였습니다.".encode("cp949")
NOT_DOWNLOADED = "에러 - 신규버전을 다운로드 하지 못하였습니다. 네트워크를 확인 해 주십시오.".encode("cp949")
INVALID_ARGUMENTS = "에러 - 잘못된 인수 입니다. 확인 해 주십시오.".encode("cp949")
NETWORK_ERROR = "에러 - 네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Cannot connect)".encode("cp949")
CONNECTION_ABORTED = "에러 - 네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Connection Aborted)".encode("cp949")
INVALID_RESPONSE = ("에러 - 네트워크 오류입니다. 네트워크 상태를 확인해 주세요. (Invalid HTTP Server Response)"
                    .encode("cp949"))


class UpdateServer:
    """Answers the version query and serves packages; records each request line.
    A reply or file may be a function that writes the whole answer itself
    (given the handler and the server)."""

    def __init__(self, reply, files):
        self.requests = []
        self.sent = 0  # body bytes written by the answering functions
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.requestline)
                path = self.path.split("?", 1)[0]
                if path == "/version/appinfo.php":
                    self.answer(200, reply)
                elif path in files:
                    self.answer(200, files[path])
                else:
                    self.answer(404, b"<html>Not Found</html>")

            def answer(self, status, body):
                if callable(body):
                    try:
                        body(self, server)
                    except OSError:
                        pass  # the updater went away: that is the point
                    return
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Display:
    """A private Xvfb, so the updater opens a real window."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            # Xvfb writes its display number once it is ready; a bound on that wait.
            ready, _, _ = select.select([pipe], [], [], X_START_SECONDS)
            number = pipe.readline().strip() if ready else ""
        if not number:
            self.close()
            raise AssertionError("Xvfb did not start within %d s" % X_START_SECONDS)
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(X_TOOL_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def x_tool(env, *arguments, seconds=None):
    """Runs an X tool (xdotool, import) with a time limit; its output. Never with --sync:
    that waits without a bound, so the waits below poll instead."""
    seconds = seconds or X_TOOL_SECONDS
    try:
        return subprocess.run(list(arguments), env=env, timeout=seconds, capture_output=True,
                              text=True).stdout.strip()
    except subprocess.TimeoutExpired:
        raise AssertionError("%s took longer than %d s" % (" ".join(arguments), seconds)) from None


def wait_for(what, seconds, probe):
    """Calls probe every 50 ms until it gives something true; that value, or a failure."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("%s: not within %d s" % (what, seconds))
        time.sleep(0.05)


def find_update_window(env):
    """The update window's X id, once it is on the screen."""
    return wait_for("the update window", X_WAIT_SECONDS,
                    lambda: x_tool(env, "xdotool", "search", "--onlyvisible", "--name", "^Kestrune$").split("\n")[0])


def press_escape(env):
    """Focuses the update window (asking again until it has the focus) and presses Esc."""
    window = find_update_window(env)

    def focused():
        x_tool(env, "xdotool", "windowfocus", window)
        return x_tool(env, "xdotool", "getwindowfocus") == window

    wait_for("the focus on the update window", X_WAIT_SECONDS, focused)
    x_tool(env, "xdotool", "key", "Escape")


def trickle(piece, count, seconds):
    """An answer that announces its length, then sends count pieces with a pause of seconds after each."""
    def answer(handler, server):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(piece) * count))
        handler.end_headers()
        for _ in range(count):
            handler.wfile.write(piece)
            handler.wfile.flush()
            server.sent += len(piece)
            time.sleep(seconds)
    return answer


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cut_reply(announced, body):
    """A reply that announces more bytes than it sends, then closes."""
    def answer(handler, server):
        handler.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % announced + body)
    return answer


def endless_reply(headers=b"", limit=256 << 20):
    """A body that goes on until the updater stops reading (or limit bytes,
    so that a test which fails still ends)."""
    def answer(handler, server):
        handler.wfile.write(b"HTTP/1.1 200 OK\r\n" + headers + b"Connection: close\r\n\r\n")
        block = b"z" * (64 << 10)
        while server.sent < limit:
            handler.wfile.write(block)
            server.sent += len(block)
    return answer


def make_zip(folder, tree, damaged=None):
    """Builds a package with Info-ZIP zip from {relative path: bytes}, one item per file."""
    source = os.path.join(folder, "package-source")
    for relative, content in tree.items():
        path = os.path.join(source, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        if relative.endswith(".sh"):
            os.chmod(path, 0o755)
    package = os.path.join(folder, "package.zip")
    # In the tree's order, so that a test knows which items come first.
    subprocess.run(["zip", "-q", "-X", package] + list(tree), cwd=source, check=True)
    with open(package, "rb") as f:
        data = bytearray(f.read())
    if damaged:
        # Flip a byte inside the named item's compressed data.
        at = data.index(damaged.encode()) + len(damaged) + 8
        data[at] ^= 0xFF
    return bytes(data)


def make_bomb(folder, name, size):
    """A package of one small file and one item of size zero bytes that deflate to a thousandth."""
    package = os.path.join(folder, "bomb.zip")
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("data/new.txt", b"new\n")
        with archive.open(name, "w", force_zip64=False) as item:
            zeros = bytes(1 << 20)
            for _ in range(size >> 20):
                item.write(zeros)
    with open(package, "rb") as f:
        return f.read()


APP_V1 = b"#!/bin/sh\necho 1 > \"$(dirname \"$0\")/started-v1\"\n"
APP_V2 = b"#!/bin/sh\necho 2 > \"$(dirname \"$0\")/started-v2\"\n"


class UpdaterRun(unittest.TestCase):
    """A program folder with the updater in it, a private display and, once
    served, an update server; the scenarios of this and other files build on it."""

    def setUp(self):
        self.assertTrue(os.access(UPDATER, os.X_OK), "VELMORA_UPDATER must name the built updater")
        self.home = tempfile.mkdtemp(prefix="velmora-e2e-")
        self.app = os.path.join(self.home, "program")
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy2(UPDATER, os.path.join(self.app, "VelmoraUpdater"))
        self.write("app.sh", APP_V1, 0o755)
        self.write("data/settings.cfg", b"user's own\n")
        self.write("data/old.txt", b"old\n")
        self.display = Display()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.close()
        self.display.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def write(self, relative, content, mode=0o644):
        path = os.path.join(self.app, relative)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)

    def read(self, relative):
        with open(os.path.join(self.app, relative), "rb") as f:
            return f.read()

    def serve(self, reply, files=None):
        self.server = UpdateServer(reply, files or {})
        return "http://127.0.0.1:%d/" % self.server.port

    def run_updater(self, address, expect_exit=True, wait=40, arguments=None, screenshot=None,
                    disk=None, small_work_disk=None, until=None):
        """Runs the updater; returns True when it ended by itself. Without
        expect_exit it runs for wait seconds, or until until() holds. The peak
        memory of a window left open is kept in self.peak_kilobytes.

        disk: the program folder lies on a tmpfs of that size for the run (e.g. "16m"), in a
        private mount namespace; afterwards what the tmpfs held replaces the program folder.
        small_work_disk ("1m"): PatchTemp is a tmpfs of that size in a mount
        namespace of the run's own; what it holds afterwards is listed in
        self.work_folder_after."""
        env = dict(os.environ, DISPLAY=self.display.name)
        if arguments is None:
            arguments = [address, "app.sh"]
        command = [os.path.join(self.app, "VelmoraUpdater")] + arguments
        if disk:
            command = self.on_small_disk(disk) + arguments
        after = os.path.join(self.home, "work-folder-after")
        if small_work_disk:
            os.makedirs(os.path.join(self.app, "PatchTemp"), exist_ok=True)
            script = ('mount -t tmpfs -o size=%s tmpfs "$1/PatchTemp" || exit 77; shift; '
                      '"$@"; ls -A "$(dirname "$1")/PatchTemp" > "%s"' % (small_work_disk, after))
            command = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh",
                       self.app] + command
        process = subprocess.Popen(command, cwd=self.home, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            process.wait(wait if expect_exit else 0)
            return True
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + wait
        while not expect_exit and time.monotonic() < deadline and not (until and until()):
            time.sleep(0.1)
        ended = process.poll() is not None
        if not ended:
            self.peak_kilobytes = self.peak_memory(process.pid)
        if not ended and screenshot:
            self.save_screenshot(env, screenshot)
        if not ended:
            # The updater never closes itself after a failure: Esc ends the window.
            try:
                press_escape(env)
                process.wait(X_WAIT_SECONDS)
            except (AssertionError, subprocess.TimeoutExpired) as error:
                process.send_signal(signal.SIGKILL)
                process.wait()
                self.fail("Esc did not close the update window: %s" % error)
        if small_work_disk:
            self.assertNotEqual(process.returncode, 77, "no tmpfs could be mounted on PatchTemp")
            with open(after) as listing:
                self.work_folder_after = listing.read().split()
        return ended

    def start_updater(self, address):
        env = dict(os.environ, DISPLAY=self.display.name)
        process = subprocess.Popen([os.path.join(self.app, "VelmoraUpdater"), address, "app.sh"],
                                   cwd=self.home, env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process, env

    def wait_for(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                self.fail("waited %d s for %s" % (seconds, what))
            time.sleep(0.05)

    def on_small_disk(self, size):
        """The command that runs the updater from a copy of the program folder on a small tmpfs."""
        disk = os.path.join(self.home, "disk")
        os.makedirs(disk)
        script = ('disk="$1"; size="$2"; folder="$3"; shift 3\n'
                  'mount -t tmpfs -o size="$size" velmora-disk "$disk" && cp -a "$folder/." "$disk/" || exit 99\n'
                  '"$disk/VelmoraUpdater" "$@"; status=$?\n'
                  'rm -rf "$folder" && cp -a "$disk" "$folder"\n'
                  'exit $status\n')
        return ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", disk, size, self.app]

    @staticmethod
    def peak_memory(pid):
        """The process's peak resident memory (VmHWM) in KiB."""
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def save_screenshot(self, env, name):
        """Saves the screen beside the test output and checks the window's title."""
        window = find_update_window(env)
        self.assertEqual(x_tool(env, "xdotool", "getwindowname", window), "Kestrune")
        folder = os.environ.get("VELMORA_SCREENSHOTS", self.home)
        x_tool(env, "import", "-window", "root", os.path.join(folder, name), seconds=2 * X_TOOL_SECONDS)
        self.assertTrue(os.path.getsize(os.path.join(folder, name)) > 0, "screenshot " + name)

    def log_messages(self):
        """The message part of every log line, in order (the log lies beside the updater)."""
        messages = []
        for name in sorted(os.listdir(self.app)):
            if len(name) == 14 and name.endswith(".txt") and name[4] == "-":
                for line in self.read(name).split(b"\r\n"):
                    if line:
                        messages.append(line.split(b"] : ", 1)[1])
        return messages


class UpdateEndToEnd(UpdaterRun):
    def test_full_run(self):
        package = make_zip(self.home, {"app.sh": APP_V2, "data/new.txt": b"new\n",
                                       "data/old.txt": b"replaced\n", "lib/sub/x.so": b"\x7fELF" * 500})
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": package})

        self.assertTrue(self.run_updater(address), "the updater closes itself after a successful run")

        self.assertEqual(self.server.requests, [
            "GET /version/appinfo.php?filename=app.sh&format=json HTTP/1.1",
            "GET /update/v2/package.zip HTTP/1.1"])
        messages = self.log_messages()
        self.assertEqual(messages[1], b"URL : http://127.0.0.1:%d/version/appinfo.php" % self.server.port)
        self.assertEqual(messages[2], b"POST Msg : filename=app.sh&format=json")
        self.assertEqual([m for m in messages if not m.startswith((b"URL", b"POST", b"response"))],
                         [PREPARING, DOWNLOADING, UNPACKING, INSTALLING, FINISHING, DONE])
        self.assertIn(b"response : 1.0.2:package.zip:v2", messages)
        self.assertEqual(self.read("data/new.txt"), b"new\n")
        self.assertEqual(self.read("data/old.txt"), b"replaced\n")
        self.assertEqual(self.read("lib/sub/x.so"), b"\x7fELF" * 500)
        self.assertEqual(self.read("data/settings.cfg"), b"user's own\n")
        self.assertEqual(self.read("app.sh"), APP_V2)
        self.assertTrue(os.stat(os.path.join(self.app, "app.sh")).st_mode & stat.S_IXUSR)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        for _ in range(100):
            if os.path.exists(os.path.join(self.app, "started-v2")):
                break
            time.sleep(0.05)
        self.assertTrue(os.path.exists(os.path.join(self.app, "started-v2")), "the new program was started")

    def test_no_package_named(self):
        address = self.serve(b"1.0.2::v2")
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=6))
        messages = self.log_messages()
        # The preparing text stays on the status line; nothing more is logged.
        self.assertEqual(messages[0], PREPARING)
        self.assertEqual(messages[-1], b"response : 1.0.2::v2")
        self.assertEqual(len(messages), 4)
        self.assertEqual(len(self.server.requests), 1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        self.assertEqual(self.read("app.sh"), APP_V1)

    def test_invalid_arguments(self):
        self.assertFalse(self.run_updater(None, expect_exit=False, wait=2, arguments=["http://127.0.0.1:1/"],
                                          screenshot="invalid_arguments.png"))
        self.assertEqual(self.log_messages(), [INVALID_ARGUMENTS])
        self.assertEqual(self.read("app.sh"), APP_V1)

    def test_closed_port(self):
        self.assertFalse(self.run_updater("http://127.0.0.1:%d/" % closed_port(), expect_exit=False, wait=6))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NETWORK_ERROR)
        self.assertEqual(sum(m.startswith("에러".encode("cp949")) for m in messages), 1)

    def test_missing_package(self):
        address = self.serve(b"1.0.2:package.zip:v2")
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=12))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        self.assertNotIn(FINISHING, messages)
        self.assertEqual(self.read("app.sh"), APP_V1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))

    def assert_nothing_installed(self, messages):
        """The run stopped at the install step with its error, the program folder as it was."""
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        self.assertNotIn(DONE, messages)
        self.assertEqual(sorted(os.listdir(os.path.join(self.app, "data"))), ["old.txt", "settings.cfg"])
        self.assertEqual(self.read("data/old.txt"), b"old\n")
        self.assertEqual(self.read("app.sh"), APP_V1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp", "temp")))
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")), "the target was not started")

    def test_damaged_item(self):
        # The eighth of ten items is damaged: the seven before it were unpacked already.
        tree = {"data/item%d.txt" % n: b"item %d " % n * 2000 for n in range(7)}
        tree["data/old.txt"] = b"damaged " * 3000
        tree.update({"data/late%d.txt" % n: b"late %d " % n * 2000 for n in range(2)})
        package = make_zip(self.home, tree, damaged="data/old.txt")
        address = self.serve(b"x:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=12))
        self.assert_nothing_installed(self.log_messages())

    def test_zip_bomb_on_a_small_disk(self):
        # 256 MiB of zeros in a package of a quarter MiB, for a disk of 24 MiB.
        package = make_bomb(self.home, "data/bomb.bin", 256 << 20)
        address = self.serve(b"x:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=12, disk="24m"))
        self.assertTrue(os.path.exists(os.path.join(self.app, "PatchTemp", "package.zip")), "the run was on the disk")
        self.assert_nothing_installed(self.log_messages())

    def test_work_folder_link(self):
        """A PatchTemp that links to a folder elsewhere: the run removes the
        link, works in a real folder of its own, and what the link pointed to
        survives whole."""
        outside = os.path.join(self.home, "outside")
        os.makedirs(os.path.join(outside, "sub", "deep"))
        for relative, content in {"keep.txt": b"precious", "sub/deep/keep.dll": b"deep"}.items():
            with open(os.path.join(outside, relative), "wb") as f:
                f.write(content)
        os.symlink(outside, os.path.join(self.app, "PatchTemp"))
        package = make_zip(self.home, {"app.sh": APP_V2})
        address = self.serve(b"1.0.2:package.zip", {"/update/package.zip": package})

        self.assertTrue(self.run_updater(address))

        self.assertIn(DONE, self.log_messages())
        self.assertEqual(self.read("app.sh"), APP_V2)
        self.assertEqual(sorted(os.listdir(outside)), ["keep.txt", "sub"])
        with open(os.path.join(outside, "sub", "deep", "keep.dll"), "rb") as f:
            self.assertEqual(f.read(), b"deep")
        self.assertFalse(os.path.lexists(os.path.join(self.app, "PatchTemp")))

    def test_cut_version_reply(self):
        """A version reply that ends before its announced length is a network
        failure: its fields (here a folder cut short) are never used."""
        address = self.serve(cut_reply(1000, b"1.0.2:package.zip:v2/su"),
                             {"/update/v2/su/package.zip": b"never fetched"})
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=6))
        messages = self.log_messages()
        self.assertEqual(messages[-1], CONNECTION_ABORTED)
        self.assertFalse(any(m.startswith(b"response") for m in messages))
        self.assertEqual(len(self.server.requests), 1, "no package is fetched")
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))

    def test_endless_version_reply(self):
        """A version reply that never ends is cut off at 1 MiB, never logged,
        and the updater's memory stays bounded."""
        address = self.serve(endless_reply())
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=6))
        messages = self.log_messages()
        self.assertEqual(messages[-1], INVALID_RESPONSE)
        self.assertFalse(any(m.startswith(b"response") for m in messages))
        self.assertEqual(len(self.server.requests), 1, "no package is fetched")
        self.assertLess(self.server.sent, 64 << 20, "the reply is not read on")
        self.assertLess(self.peak_kilobytes, 200 << 10, "peak memory of the updater in KiB")

    def check_package_that_does_not_fit(self, package):
        """A package that does not fit a 1 MiB work folder: the download stops
        at once (or never starts), leaves nothing, and the run ends as for a
        bad package."""
        address = self.serve(b"1.0.2:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, wait=12, small_work_disk="1m"))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertNotIn(FINISHING, messages)
        self.assertEqual(self.work_folder_after, [], "no part of the package is left")
        self.assertLess(self.server.sent, 64 << 20, "the download stops at once")
        self.assertEqual(self.read("app.sh"), APP_V1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))

    def test_endless_package_on_a_small_disk(self):
        self.check_package_that_does_not_fit(endless_reply())

    def test_package_announced_longer_than_the_room_left(self):
        self.check_package_that_does_not_fit(endless_reply(b"Content-Length: 1073741824\r\n"))

    def test_escape_stops_a_slow_download(self):
        # 64 KiB every 50 ms: about 10 s for the whole package.
        address = self.serve(b"x:package.zip", {"/update/package.zip": trickle(b"z" * 65536, 200, 0.05)})
        process, env = self.start_updater(address)
        package = os.path.join(self.app, "PatchTemp", "package.zip")
        self.wait_for(lambda: os.path.exists(package) and os.path.getsize(package) > 256 * 1024, 15,
                      "the download to be under way")
        window = subprocess.run(["xdotool", "search", "--name", "Kestrune"], env=env, timeout=10,
                                capture_output=True, text=True).stdout.split()
        self.assertTrue(window, "no update window")
        subprocess.run(["xdotool", "windowfocus", window[0]], env=env, timeout=10, check=True)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "Escape"], env=env, timeout=10, check=True)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            self.fail("Esc did not end the updater during the download")
        self.assertLess(time.monotonic() - pressed, 1.0, "the updater took a second or more to end")

        self.assertFalse(os.path.exists(package), "the partial package was left behind")
        self.assertEqual(self.read("app.sh"), APP_V1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp", "temp")))
        messages = self.log_messages()
        self.assertEqual(messages[-1], DOWNLOADING, "no step after the download")


if __name__ == "__main__":
    unittest.main()
