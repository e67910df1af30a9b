"""A whole update, run by the real VelmoraUpdater in a window under Xvfb,
against an update server on 127.0.0.1 that serves a package made by zip."""

import http.server
import os
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest

UPDATER = os.environ.get("VELMORA_UPDATER", "")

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


class UpdateServer:
    """Answers the version query and serves packages; records each request line."""

    def __init__(self, reply, files):
        self.requests = []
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
            self.name = ":" + pipe.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_zip(folder, tree, damaged=None):
    """Builds a package with Info-ZIP zip from {relative path: bytes}."""
    source = os.path.join(folder, "package-source")
    for relative, content in tree.items():
        path = os.path.join(source, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        if relative.endswith(".sh"):
            os.chmod(path, 0o755)
    package = os.path.join(folder, "package.zip")
    subprocess.run(["zip", "-q", "-r", "-X", package, "."], cwd=source, check=True)
    with open(package, "rb") as f:
        data = bytearray(f.read())
    if damaged:
        # Flip a byte inside the named item's compressed data.
        at = data.index(damaged.encode()) + len(damaged) + 8
        data[at] ^= 0xFF
    return bytes(data)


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

    def run_updater(self, address, expect_exit=True, wait=40, arguments=None, screenshot=None, until=None):
        """Runs the updater; returns True when it ended by itself. Without
        expect_exit it runs for wait seconds, or until until() holds."""
        env = dict(os.environ, DISPLAY=self.display.name)
        if arguments is None:
            arguments = [address, "app.sh"]
        process = subprocess.Popen([os.path.join(self.app, "VelmoraUpdater")] + arguments,
                                   cwd=self.home, env=env,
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
        if not ended and screenshot:
            self.save_screenshot(env, screenshot)
        if not ended:
            # The updater never closes itself after a failure: Esc ends the window.
            subprocess.run(["xdotool", "search", "--sync", "--name", "Kestrune",
                            "windowfocus", "--sync", "key", "Escape"],
                           env=env, timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGKILL)
                process.wait()
                self.fail("Esc did not close the update window")
        return ended

    def save_screenshot(self, env, name):
        """Saves the screen beside the test output and checks the window's title."""
        title = subprocess.run(["xdotool", "search", "--sync", "--name", "Kestrune", "getwindowname"],
                               env=env, timeout=10, capture_output=True, text=True).stdout.strip()
        self.assertEqual(title, "Kestrune")
        folder = os.environ.get("VELMORA_SCREENSHOTS", self.home)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], env=env, timeout=20,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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

    def test_damaged_item(self):
        good = b"good data " * 2000
        package = make_zip(self.home, {"data/old.txt": b"damaged " * 3000, "data/z-good.txt": good},
                           damaged="data/old.txt")
        address = self.serve(b"x:package.zip", {"/update/package.zip": package})
        self.assertTrue(self.run_updater(address))
        self.assertEqual(self.read("data/old.txt"), b"old\n", "a damaged item never replaces a good file")
        self.assertEqual(self.read("data/z-good.txt"), good)
        self.assertIn(DONE, self.log_messages())


if __name__ == "__main__":
    unittest.main()
