"""One updater per program folder: a second one started while the first is
at work touches nothing, starts nothing and ends at once; a killed one
blocks no later run. Linux's updater, and VelmoraUpdater.exe under Wine."""

import os
import signal
import subprocess
import threading
import time
import unittest

from update_test import DONE, UpdaterRun, held_reply, make_zip, wait_for

ANOTHER = b"another updater is working in this folder"
# Each start of the program adds a line, so that a second start shows.
COUNTING = {"linux": b"#!/bin/sh\necho 2 >> \"$(dirname \"$0\")/started-v2\"\n",
            "windows": b"@echo 2 >> \"%~dp0started-v2\"\r\n"}
SECOND_START = 0.1  # seconds between the two starts, as a double click makes them


class OneUpdater(UpdaterRun):
    def package(self):
        program = COUNTING[self.platform.name]
        return program, make_zip(self.home, {self.program: program, "data/new.txt": b"new\n",
                                             "data/old.txt": b"replaced\n"})

    def start_second(self, arguments):
        """The second updater in the first one's program folder: under Wine
        in the first one's prefix, as on one Windows machine, once the first
        holds the folder (its lock file stands)."""
        updater = os.path.join(self.app, self.platform.updater)
        if not self.windows:
            return subprocess.Popen([updater] + arguments, cwd=self.home, env=dict(os.environ, DISPLAY=self.display.name),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the first updater to hold the folder", self.platform.bound,
                 lambda: os.path.exists(os.path.join(self.app, "VelmoraUpdater.lock")))
        time.sleep(SECOND_START)
        return self.run_in_prefix(["Z:" + updater.replace("/", "\\")] + arguments, display=True)

    def test_two_updaters_started_at_once_install_once(self):
        program, package = self.package()
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": package})
        first, _ = self.start_updater(address)
        if not self.windows:
            time.sleep(SECOND_START)
        second = self.start_second([address, self.program])
        self.addCleanup(self.stop, second)
        for process in (first, second):
            try:
                process.wait(self.platform.bound)
            except subprocess.TimeoutExpired:
                self.fail("an updater did not end by itself; the log: " + self.log_text())
            self.assertEqual(process.returncode, 0)
        wait_for("the program to be started", self.platform.bound,
                 lambda: os.path.exists(os.path.join(self.app, "started-v2")))

        messages = self.log_messages()
        self.assertEqual(messages.count(ANOTHER), 1, self.log_text())
        self.assertEqual(messages.count(DONE), 1, self.log_text())
        self.assertEqual(self.read(self.program), program)
        self.assertEqual(self.read("data/old.txt"), b"replaced\n")
        self.assertEqual(self.read("data/new.txt"), b"new\n")
        self.assertEqual(self.read("started-v2").split(), [b"2"], "the program is started once")
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")), os.listdir(self.app))

    def test_an_updater_killed_while_it_holds_the_folder_blocks_no_later_run(self):
        program, package = self.package()
        asked = threading.Event()
        answer = threading.Event()
        held = held_reply(answer, self.platform.bound)

        def reply(handler, server):
            # The first updater is killed while it waits here, holding the folder.
            asked.set()
            held(handler, server)

        address = self.serve(reply, {"/update/v2/package.zip": package})
        killed, _ = self.start_updater(address)
        wait_for("the version query of the updater to be killed", self.platform.bound, asked.is_set)
        if self.windows:
            os.kill(wait_for("the updater's Wine process", self.platform.bound, self.wine_process), signal.SIGKILL)
            self.stop(killed)
        else:
            killed.kill()
            killed.wait(self.platform.bound)
        answer.set()

        self.assertTrue(self.run_updater(address), "the next updater runs to its end; the log: " + self.log_text())
        messages = self.log_messages()
        self.assertNotIn(ANOTHER, messages)
        self.assertEqual(messages.count(DONE), 1, self.log_text())
        self.assertEqual(self.read(self.program), program)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")), os.listdir(self.app))


if __name__ == "__main__":
    unittest.main()
