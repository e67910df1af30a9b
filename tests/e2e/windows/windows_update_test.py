"""A whole update by the Windows VelmoraUpdater.exe under Wine, against an
update server on 127.0.0.1: the query, the download, the unpacking, the
install, the clean-up and the relaunch of a .cmd by the shell."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from update_test import (DONE, DOWNLOADING, FINISHING, INSTALLING, NETWORK_ERROR, PREPARING,  # noqa: E402
                         UNPACKING, UpdateServer, closed_port, wait_for)

UPDATER = os.environ.get("VELMORA_UPDATER", "")
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "wine-run")

# A Wine prefix is copied and started for the run; the window shows under a
# private Xvfb. The whole update takes some seven seconds of step timer.
RUN_SECONDS = 120
RELAUNCH_SECONDS = 20

APP_V1 = b"@echo 1> \"%~dp0started-v1\"\r\n"
APP_V2 = b"@echo 2> \"%~dp0started-v2\"\r\n"


def make_package(tree):
    """A zip of {name: bytes}, deflated, as a package."""
    folder = tempfile.mkdtemp(prefix="velmora-win-zip-")
    path = os.path.join(folder, "package.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in tree.items():
            archive.writestr(name, content)
    with open(path, "rb") as f:
        data = f.read()
    shutil.rmtree(folder)
    return data


class WindowsUpdate(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(UPDATER), "VELMORA_UPDATER must name the built VelmoraUpdater.exe")
        self.home = tempfile.mkdtemp(prefix="velmora-win-e2e-")
        self.app = os.path.join(self.home, "program")
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy2(UPDATER, os.path.join(self.app, "VelmoraUpdater.exe"))
        self.write("app.cmd", APP_V1)
        self.write("data/settings.cfg", b"user's own\r\n")
        self.write("data/old.txt", b"old\r\n")
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def write(self, relative, content):
        with open(os.path.join(self.app, relative), "wb") as f:
            f.write(content)

    def read(self, relative):
        with open(os.path.join(self.app, relative), "rb") as f:
            return f.read()

    def run_updater(self, arguments):
        env = dict(os.environ, VELMORA_WINE_DISPLAY="1", VELMORA_WINE_TIMEOUT=str(RUN_SECONDS - 10),
                   VELMORA_WINE_WAIT_ALL="1")
        try:
            return subprocess.run([WINE_RUN, os.path.join(self.app, "VelmoraUpdater.exe")] + arguments,
                                  cwd=self.app, env=env, timeout=RUN_SECONDS, stdin=subprocess.DEVNULL,
                                  capture_output=True)
        except subprocess.TimeoutExpired:
            self.fail("the updater under Wine did not end within %d s" % RUN_SECONDS)

    def log_lines(self):
        files = glob.glob(os.path.join(self.app, "????-??-??.txt"))
        self.assertEqual(len(files), 1, "one daily log file beside the updater: %s" % os.listdir(self.app))
        with open(files[0], "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"), "log lines end in CR LF")
        return data.split(b"\r\n")[:-1]

    def log_messages(self):
        return [line.split(b"] : ", 1)[1] for line in self.log_lines()]

    def test_whole_update_with_relaunch(self):
        package = make_package({"app.cmd": APP_V2, "data/new.txt": b"new\r\n", "data/old.txt": b"old, updated\r\n"})
        self.server = UpdateServer(b"app.cmd:app.cmd-2.0.zip:2.0", {"/update/2.0/app.cmd-2.0.zip": package})
        address = "http://127.0.0.1:%d/" % self.server.port

        result = self.run_updater([address, "app.cmd"])

        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(self.server.requests, [
            "GET /version/appinfo.php?filename=app.cmd&format=json HTTP/1.1",
            "GET /update/2.0/app.cmd-2.0.zip HTTP/1.1"])
        messages = self.log_messages()
        for text in (PREPARING, DOWNLOADING, UNPACKING, INSTALLING, FINISHING, DONE):
            self.assertIn(text, messages)
        self.assertLess(messages.index(DOWNLOADING), messages.index(DONE))
        self.assertEqual(self.read("app.cmd"), APP_V2)
        self.assertEqual(self.read("data/new.txt"), b"new\r\n")
        self.assertEqual(self.read("data/old.txt"), b"old, updated\r\n")
        self.assertEqual(self.read("data/settings.cfg"), b"user's own\r\n")
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        wait_for("the relaunched app.cmd's mark", RELAUNCH_SECONDS,
                 lambda: os.path.exists(os.path.join(self.app, "started-v2")))
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))

    def test_unreachable_server_keeps_the_window_with_the_error(self):
        address = "http://127.0.0.1:%d/" % closed_port()
        env = dict(os.environ, VELMORA_WINE_DISPLAY="1", VELMORA_WINE_TIMEOUT=str(RUN_SECONDS - 10))
        process = subprocess.Popen([WINE_RUN, os.path.join(self.app, "VelmoraUpdater.exe"), address, "app.cmd"],
                                   cwd=self.app, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The error is the last thing logged, and the window stays open with it.
            wait_for("the network error in the log", RUN_SECONDS - 20,
                     lambda: glob.glob(os.path.join(self.app, "????-??-??.txt")) and
                     self.log_messages()[-1:] == [NETWORK_ERROR])
            self.assertIsNone(process.poll(), "the updater closed itself after a failure")
        finally:
            process.terminate()  # wine-run ends the prefix's wineserver, and the window with it
            process.wait(30)
        self.assertEqual(self.read("app.cmd"), APP_V1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))


if __name__ == "__main__":
    unittest.main()
