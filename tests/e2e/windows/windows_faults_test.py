"""What an update meets only on Windows, by VelmoraUpdater.exe under Wine:
a link where a folder of the program should be, and the updater's own file
in the package."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from update_test import NOT_DOWNLOADED, UPDATER, WINDOWS, WINE_RUN, UpdateServer, closed_port, wait_for  # noqa: E402

APP_V1, APP_V2 = WINDOWS.v1, WINDOWS.v2
RUN_SECONDS = 120
ERROR_SECONDS = 60   # until the error is logged, with the prefix to start
REMOVAL_SECONDS = 30  # until a start-up has removed what was set aside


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


# The scenarios that both platforms share (update_test.py, signature_test.py)
# run under Wine too; these are the ones only Windows has.
class WindowsFaults(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(UPDATER), "VELMORA_UPDATER must name the built VelmoraUpdater.exe")
        self.home = tempfile.mkdtemp(prefix="velmora-win-faults-")
        self.app = os.path.join(self.home, "program")
        self.elsewhere = os.path.join(self.home, "elsewhere")
        os.makedirs(self.app)
        os.makedirs(self.elsewhere)
        shutil.copy2(UPDATER, os.path.join(self.app, "VelmoraUpdater.exe"))
        self.write("app.cmd", APP_V1)
        with open(os.path.join(self.elsewhere, "keep.txt"), "wb") as f:
            f.write(b"not the updater's\r\n")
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

    def serve(self, tree):
        self.server = UpdateServer(b"app.cmd:app.cmd-2.0.zip:2.0",
                                   {"/update/2.0/app.cmd-2.0.zip": make_package(tree)})
        return "http://127.0.0.1:%d/" % self.server.port

    def log_messages(self):
        messages = []
        for name in glob.glob(os.path.join(self.app, "????-??-??.txt")):
            with open(name, "rb") as f:
                messages += [line.split(b"] : ", 1)[-1] for line in f.read().split(b"\r\n")[:-1]]
        return messages

    def start(self, arguments):
        env = dict(os.environ, VELMORA_WINE_DISPLAY="1", VELMORA_WINE_TIMEOUT=str(RUN_SECONDS - 10))
        return subprocess.Popen([WINE_RUN, os.path.join(self.app, "VelmoraUpdater.exe")] + arguments,
                                cwd=self.app, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run_until_error(self, arguments, error):
        """Runs the updater until it shows error and leaves its window open with it."""
        process = self.start(arguments)
        try:
            wait_for("%r as the last line of the log" % error.decode("cp949"), ERROR_SECONDS,
                     lambda: self.log_messages()[-1:] == [error] or process.poll() is not None)
            self.assertIsNone(process.poll(), "the updater ended instead of stopping with the error; it logged %s"
                              % [m.decode("cp949", "replace") for m in self.log_messages()])
        finally:
            process.terminate()  # wine-run ends the prefix's wineserver, and the window with it
            process.wait(30)

    def assert_elsewhere_untouched(self):
        self.assertEqual(sorted(os.listdir(self.elsewhere)), ["keep.txt"])
        with open(os.path.join(self.elsewhere, "keep.txt"), "rb") as f:
            self.assertEqual(f.read(), b"not the updater's\r\n")

    # Wine shows a Unix link as the folder it leads to: the install stops
    # with nothing replaced, and nothing is written through the link.
    def test_a_program_folder_that_is_a_link_fails_the_install_with_nothing_replaced(self):
        os.symlink(self.elsewhere, os.path.join(self.app, "data"))
        address = self.serve({"app.cmd": APP_V2, "data/new.txt": b"new\r\n", "data/keep.txt": b"overwritten\r\n"})

        self.run_until_error([address, "app.cmd"], NOT_DOWNLOADED)

        self.assert_elsewhere_untouched()
        self.assertEqual(self.read("app.cmd"), APP_V1)

    def test_the_updaters_own_file_is_replaced_and_the_old_one_removed_at_the_next_start(self):
        with open(UPDATER, "rb") as f:
            new_updater = f.read() + b"\0the new build"  # bytes past the image: it still runs
        address = self.serve({"app.cmd": APP_V2, "VelmoraUpdater.exe": new_updater})
        old_file = os.path.join(self.app, "VelmoraUpdater.exe.old")

        env = dict(os.environ, VELMORA_WINE_DISPLAY="1", VELMORA_WINE_TIMEOUT=str(RUN_SECONDS - 10))
        try:
            result = subprocess.run([WINE_RUN, os.path.join(self.app, "VelmoraUpdater.exe"), address, "app.cmd"],
                                    cwd=self.app, env=env, timeout=RUN_SECONDS, stdin=subprocess.DEVNULL,
                                    capture_output=True)
        except subprocess.TimeoutExpired:
            self.fail("the updater under Wine did not end within %d s" % RUN_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(self.read("VelmoraUpdater.exe"), new_updater)
        self.assertEqual(self.read("app.cmd"), APP_V2)
        self.assertTrue(os.path.exists(old_file), "the running file set aside: %s" % os.listdir(self.app))

        # The next start, whatever it is asked, first removes the old file.
        process = self.start(["http://127.0.0.1:%d/" % closed_port(), "app.cmd"])
        try:
            wait_for("the old updater's file to go", REMOVAL_SECONDS, lambda: not os.path.exists(old_file))
        finally:
            process.terminate()
            process.wait(30)


if __name__ == "__main__":
    unittest.main()
