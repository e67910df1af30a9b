"""The install is all or nothing. It is stopped dead at each call by which it
changes the disk, and the real updater, started again on what it left, must
show exactly the old tree or exactly the new one, whether the package was
whole or a delta's changed files alone; its calls come in an order
that a power cut cannot break; and a disk that fills up, a folder that
cannot be written, or a file held open in the middle of a real update leave
the old tree as it was."""

import concurrent.futures
import os
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import threading
import time

from delta_test import PLAN_LINE, SAME, DeltaRun
from release_test import RECORD
from update_test import (DONE, INSTALLING, NOT_DOWNLOADED, RUN_TO_ITS_END, UpdaterRun, closed_port, held_reply,
                         make_zip, wait_for)

DRIVER = os.environ.get("VELMORA_INSTALL_DRIVER", "")
STRACE = os.environ.get("VELMORA_STRACE", "strace")
HOLD_FILE = os.environ.get("VELMORA_HOLD_FILE", "")
UPDATER_FILE = os.environ.get("VELMORA_UPDATER", "")

# What the updater logs about an install, and about one it finds at its start.
ROLLED_BACK_AT_START = b"recovery : unfinished install rolled back"
FINISHED_AT_START = b"recovery : finished install completed"
RECOVERY_FAILED = b"recovery failed : "
REFUSED = b"install refused : "
QUERYING = b"URL : "
ROLLED_BACK = b"install rolled back : "

# The driver's exit status for each result (tests/e2e/install_driver.cpp).
INSTALLED, REFUSED_STATUS, ROLLED_BACK_STATUS, BROKEN_STATUS = 0, 10, 11, 12
RECOVERED_NOTHING = 0

# Every call by which a process changes a file system; the install is
# stopped at each one it makes (found by tracing them all), and at each
# open that creates a file.
CHANGING_CALLS = ("rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "unlink",
                  "unlinkat", "mkdir", "mkdirat", "rmdir", "write", "pwrite64", "writev", "pwritev", "pwritev2",
                  "ftruncate", "truncate", "fallocate", "copy_file_range", "sendfile", "chmod", "fchmod",
                  "fchmodat", "chown", "fchown", "fchownat", "utimensat", "utimes", "futimesat", "fsync",
                  "fdatasync", "syncfs", "sync", "sync_file_range")
OPENING_CALLS = ("open", "openat", "creat")
SYNCING_CALLS = ("fsync", "fdatasync", "syncfs", "sync")

# Where the package is unpacked: the shell lines that put the work folder
# there, in a mount namespace of the case's own.
LAYOUTS = {
    "same file system": "",
    "across file systems": 'mount -t tmpfs -o size=64m velmora-work "$app/PatchTemp" || exit 99\n',
}

CRASH_WORKERS = 6
CALL_SECONDS = 30      # one traced run of the install driver
RESTART_SECONDS = 20   # a start of the updater until it shows where it stopped

LOG_NAME = re.compile(r"^\d{4}-\d{2}-\d{2}\.txt$")
OLD_TIME = 1_600_000_000_123_456_789
NEW_TIME = 1_700_000_000_987_654_321


def snapshot(root):
    """{relative path: facts} of everything below root, never through a link:
    a file's bytes, permission bits and last-write time (ns), a folder's bits,
    a link's target. The updater's logs and work folder are not the tree."""
    tree = {}

    def walk(folder, prefix):
        for name in sorted(os.listdir(folder)):
            if not prefix and (name == "PatchTemp" or LOG_NAME.match(name)):
                continue
            path, relative = os.path.join(folder, name), prefix + name
            info = os.lstat(path)
            if stat.S_ISDIR(info.st_mode):
                tree[relative + "/"] = ("folder", oct(stat.S_IMODE(info.st_mode)))
                walk(path, relative + "/")
            elif stat.S_ISLNK(info.st_mode):
                tree[relative] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    tree[relative] = ("file", oct(stat.S_IMODE(info.st_mode)), info.st_mtime_ns, f.read())

    walk(root, "")
    return tree


def difference(tree, old, new):
    """Where tree is neither old nor new, entry by entry, briefly."""
    def brief(facts):
        if facts is None:
            return "missing"
        if facts[0] == "file":
            return "file %s mtime %d, %d bytes %r" % (facts[1], facts[2], len(facts[3]), facts[3][:24])
        return " ".join(map(str, facts))

    lines = []
    for path in sorted(set(tree) | set(old) | set(new)):
        facts = tree.get(path)
        if facts == old.get(path) == new.get(path):
            continue
        state = "as old" if facts == old.get(path) else "as new" if facts == new.get(path) else brief(facts)
        lines.append("%s: %s" % (path, state))
    return "; ".join(lines)


def split_arguments(text):
    """The top-level arguments of a traced call, as strace prints them."""
    arguments, depth, quoted, escaped, start = [], 0, False, False, 0
    for at, char in enumerate(text):
        if quoted:
            escaped, quoted = (False, quoted) if escaped else (char == "\\", char != '"')
        elif char == '"':
            quoted = True
        elif char in "[{(":
            depth += 1
        elif char in "]})":
            depth -= 1
        elif char == "," and depth == 0:
            arguments.append(text[start:at].strip())
            start = at + 1
    arguments.append(text[start:].strip())
    return arguments


CALL_LINE = re.compile(r"^(?:(\d+) +)?([a-z0-9_]+)\((.*)\) += (.*)$")
DESCRIPTOR = re.compile(r"^(?:-?\d+|AT_FDCWD)(?:<(.*)>)?$")


class Call:
    """One traced call: its name, the paths it names (descriptors resolved by
    strace -y), and what it did to which folder entries."""

    def __init__(self, line):
        match = CALL_LINE.match(line)
        if not match:
            raise ValueError(line)
        self.pid, self.name, self.text, self.result = int(match[1] or 0), match[2], match[3], match[4]
        self.arguments = split_arguments(self.text)
        self.ok = not self.result.startswith("-1") and self.result != "?"

    def __str__(self):
        return "%s(%s)" % (self.name, self.text[:160])

    def descriptor(self, at):
        match = DESCRIPTOR.match(self.arguments[at])
        return os.path.normpath(match[1]) if match and match[1] else None

    def string(self, at):
        argument = self.arguments[at]
        if not argument.startswith('"') or not argument.endswith('"'):
            return None
        return argument[1:-1].encode("latin-1").decode("unicode_escape")

    def path(self, at, folder_at=None):
        """The path argument at, joined to the folder descriptor at folder_at."""
        name = self.string(at)
        if name is None:
            return None
        if folder_at is not None and not name.startswith("/"):
            name = os.path.join(self.descriptor(folder_at) or os.getcwd(), name)
        return os.path.normpath(name)

    def creates(self):
        return self.name in OPENING_CALLS and ("O_CREAT" in self.text or self.name == "creat")

    def entries(self):
        """(changed entries, the file whose data is written, the file or file system synced)."""
        name = self.name
        if name in ("rename", "link", "symlink"):
            return [self.path(0), self.path(1)] if name == "rename" else [self.path(1)], None, None
        if name in ("renameat", "renameat2", "linkat"):
            moved = [self.path(1, 0), self.path(3, 2)]
            return (moved if name != "linkat" else moved[1:]), None, None
        if name in ("unlink", "rmdir", "mkdir"):
            return [self.path(0)], None, None
        if name in ("unlinkat", "mkdirat"):
            return [self.path(1, 0)], None, None
        if name in OPENING_CALLS:
            return ([self.path(1, 0) if name == "openat" else self.path(0)] if self.creates() else []), None, None
        if name in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate"):
            return [], self.descriptor(0), None
        if name in ("copy_file_range", "sendfile"):
            return [], self.descriptor(2 if name == "copy_file_range" else 0), None
        if name in SYNCING_CALLS:
            return [], None, self.descriptor(0) if name != "sync" else "/"
        return [], None, None


def read_trace(path):
    """The calls of a trace (strace -f -y -o), in order; the last of a killed run has the result "?"."""
    calls = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.endswith("+++") or line.endswith("---") or "resumed>" in line or "<unfinished" in line:
                continue
            calls.append(Call(line))
    return calls


def kill_points(calls):
    """Each call of a whole install at which a crash is to be tried, with the
    count of that call's name up to it (strace counts each name apart)."""
    counts, points = {}, []
    for call in calls:
        counts[call.name] = counts.get(call.name, 0) + 1
        if call.name in CHANGING_CALLS or call.creates():
            points.append((call, counts[call.name]))
    return points


# What strace does at the chosen call: the process is killed before it, or the call fails.
KILL, FAIL = "signal=SIGKILL", "error=EIO"


def traced(arguments, trace, calls=CHANGING_CALLS + OPENING_CALLS, inject=None, action=KILL):
    """strace's command that runs arguments with every call of calls written to
    trace; with inject (a call's name, its count), action at that call."""
    command = [STRACE, "-f", "-qq", "-y", "-s", "1024", "-o", trace, "-e", "trace=" + ",".join(calls)]
    if inject:
        command.append("--inject=%s:%s:when=%d" % (inject[0], action, inject[1]))
    return command + arguments


def within(path, folder):
    return path is not None and (path == folder or path.startswith(folder + os.sep))


def copy_tree(source, target, updater):
    """A copy with modes and times kept; the updater's file (large, never touched) linked."""
    def copy(a, b):
        if os.path.basename(a) == updater:
            os.link(a, b)
        else:
            shutil.copy2(a, b)
    shutil.copytree(source, target, symlinks=True, copy_function=copy)


def without_helpers(home):
    """The environment under which the window starts no accessibility bus:
    strace waits for every program started below it, and that one would
    outlive the update."""
    return {"NO_AT_BRIDGE": "1", "GTK_A11Y": "none",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus")}


def run_traced_updater(run, command):
    """Runs command (the updater of run, an UpdaterRun, under strace) on its
    display until it ends, within the platform's bound."""
    process = subprocess.Popen(command, cwd=run.home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL,
                               env=dict(os.environ, DISPLAY=run.display.name, **without_helpers(run.home)))
    run.addCleanup(run.stop, process)
    try:
        process.wait(run.platform.bound)
    except subprocess.TimeoutExpired:
        run.fail("the traced update did not end within %d s; its log: %s" % (run.platform.bound, run.log_text()))


class InstallJournal(UpdaterRun):
    # The package of the crash and order tests: a program replaced, a file in a
    # folder that exists, a read-only file replaced, and new sub-folders.
    PACKAGE = {
        "app.sh": (b"#!/bin/sh\necho 2 > \"$(dirname \"$0\")/started-v2\"\n", 0o755),
        "data/old.txt": (b"replaced\n" * 700, 0o644),
        "data/readonly.cfg": (b"read-only, version 2\n", 0o444),
        "data/new.txt": (b"new\n", 0o644),
        "lib/sub/x.so": (b"\x7fELF" * 3000, 0o755),
        "data/linked.cfg": (b"a file where a link was\n", 0o644),
        # The record of a signed release goes in with its files: a crash at any
        # call leaves it naming the release whose tree stands.
        "VelmoraUpdater.release": (b"velmora release manifest 1\nprogram app.sh\nversion 2.0\nrelease 2\n", 0o644),
    }
    # What a delta unpacks: only the items that changed since the release the
    # folder holds (the program, a library patched, a file in a new folder),
    # and the record; the items that stay are in the program folder already.
    DELTA = {
        "app.sh": PACKAGE["app.sh"],
        "lib/core.so": (b"\x7fELF core 2\n" * 400, 0o755),
        "data/added/new.txt": (b"new in release 2\n", 0o644),
        "VelmoraUpdater.release": PACKAGE["VelmoraUpdater.release"],
    }
    # Each crash fixture: the release's files that the program folder holds
    # beside the owner's, and the package unpacked over them.
    CRASH_FIXTURES = {
        "whole": ({}, PACKAGE),
        "delta": ({"lib/core.so": (b"\x7fELF core 1\n" * 400, 0o755),
                   "lib/same.so": (b"\x7fELF the same in both\n" * 300, 0o755),
                   "data/same.txt": (b"the same in both, read-only\n", 0o444)}, DELTA),
    }

    def setUp(self):
        super().setUp()
        self.port = closed_port()

    # The program folder before, the unpacked package, and the tree expected after.

    def crash_fixture(self, fixture="whole"):
        kept, package = self.CRASH_FIXTURES[fixture]
        self.write("data/readonly.cfg", b"read-only, version 1\n", 0o444)
        self.write("notes.txt", b"the owner's own\n")
        self.write("VelmoraUpdater.release", b"velmora release manifest 1\nprogram app.sh\nversion 1.0\nrelease 1\n")
        os.makedirs(os.path.join(self.app, "plugins"))
        self.write("plugins/owner.so", b"not in the package\n", 0o600)
        # Links of the owner's: one that the package replaces (the link itself,
        # never what it leads to), one beside.
        os.symlink("settings.cfg", os.path.join(self.app, "data", "linked.cfg"))
        os.symlink("data", os.path.join(self.app, "current"))
        for relative, (content, mode) in kept.items():
            os.makedirs(os.path.dirname(os.path.join(self.app, relative)), exist_ok=True)
            self.write(relative, content, mode)
        for number, relative in enumerate(sorted(snapshot(self.app))):
            if not relative.endswith("/") and relative != self.platform.updater:
                path = os.path.join(self.app, relative)
                os.utime(path, ns=(OLD_TIME + number, OLD_TIME + number), follow_symlinks=False)
        self.source = os.path.join(self.home, "unpacked")
        for number, (relative, (content, mode)) in enumerate(sorted(package.items())):
            path = os.path.join(self.source, relative)
            os.makedirs(os.path.dirname(path), mode=0o755, exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
            os.chmod(path, mode)
            os.utime(path, ns=(NEW_TIME + number, NEW_TIME + number))
        self.old = snapshot(self.app)
        self.new = dict(self.old)
        umask = os.umask(0o022)
        os.umask(umask)
        folder = ("folder", oct(0o777 & ~umask))  # as a new folder is made
        self.new.update({relative[:at + 1]: folder for relative in package for at, char in enumerate(relative)
                         if char == "/" and relative[:at + 1] not in self.old})
        self.new.update({relative: ("file", oct(mode), NEW_TIME + number, content)
                         for number, (relative, (content, mode)) in enumerate(sorted(package.items()))})

    def case_folder(self, name):
        """A program folder as before, with an empty work folder (the case's script unpacks into it)."""
        case = os.path.join(self.home, "cases", name.replace(" ", "-"))
        app = os.path.join(case, "program")
        copy_tree(self.app, app, self.platform.updater)
        os.makedirs(os.path.join(app, "PatchTemp"))
        return case, app

    def install_arguments(self, app):
        work = os.path.join(app, "PatchTemp")
        return [DRIVER, "install", os.path.join(work, "temp"), app, work]

    def require_tools(self, layout):
        self.skip_on_windows("strace and the install driver are Linux's")
        self.assertTrue(os.access(DRIVER, os.X_OK), "VELMORA_INSTALL_DRIVER must name the built install_driver")
        self.assertTrue(shutil.which(STRACE), "strace is needed: apt-get install strace")
        if LAYOUTS[layout]:
            self.require_namespaces(["unshare", "-m", "--propagation", "private"])

    def run_case(self, layout, case, app, install, restart, then=()):
        """In the layout's own mount namespace: unpacks the package into app's work
        folder as step 5 finds it, runs install (a traced driver) and the
        commands then, then, with restart, the real updater with the server
        gone until it has shown where it stopped, and then a second recovery
        by the driver. A dict: the install's status, the updater's log (or why
        it failed), the second recovery's status."""
        script = ('app="$1"; shift\n' + LAYOUTS[layout] +
                  'cp -a %s "$app/PatchTemp/temp" || exit 99\n'
                  '%s >/dev/null 2>&1; echo $? > %s\n'
                  'stat -c %%d "$app" "$app/PatchTemp" > %s\n' % (
                      shlex.quote(self.source), shlex.join(install), shlex.quote(os.path.join(case, "install-status")),
                      shlex.quote(os.path.join(case, "devices"))))
        script += "".join("%s >/dev/null 2>&1\n" % shlex.join(command) for command in then)
        if restart:
            script += RUN_TO_ITS_END + "\n%s; echo $? > %s\n" % (
                shlex.join(self.recovery_arguments(app)),
                shlex.quote(os.path.join(case, "second-recovery")))
        command = ["sh", "-c", script, "sh", app, os.path.join(app, self.platform.updater),
                   "http://127.0.0.1:%d/" % self.port, self.program]
        if LAYOUTS[layout]:
            command = ["unshare", "-m", "--propagation", "private"] + command
        outcome = {"log": None, "failure": None}
        with open(os.path.join(case, "errors"), "wb") as errors:
            # A session of its own: a case that goes wrong is ended whole, its updater too.
            process = subprocess.Popen(command, cwd=case, env=dict(os.environ, DISPLAY=self.display.name),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                                       start_new_session=True)
        try:
            if restart:
                outcome["failure"] = self.wait_for_restart(app, process)
            if restart and process.poll() is None:
                process.terminate()  # the script hands it to the updater, then recovers once more
            process.wait(CALL_SECONDS)
        except subprocess.TimeoutExpired:
            outcome["failure"] = "the case's script did not end within %d s" % CALL_SECONDS
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        if process.returncode == 99:
            with open(os.path.join(case, "errors"), "rb") as f:
                self.fail("the case could not be set up: " + f.read().decode(errors="replace"))
        for name in ("install-status", "second-recovery"):
            try:
                with open(os.path.join(case, name)) as f:
                    outcome[name] = int(f.read())
            except (OSError, ValueError):
                outcome[name] = None
        if restart:
            outcome["log"] = self.log_messages(app)
        with open(os.path.join(case, "devices")) as f:
            outcome["devices"] = f.read().split()  # the program folder's file system, the work folder's
        return outcome

    def wait_for_restart(self, app, process):
        """Waits for the updater on app to ask for the version, which it does
        after the recovery, or to stop with the recovery's error; why not, or None."""
        def stopped():
            try:
                messages = self.log_messages(app)
            except (IndexError, OSError):
                return False
            return (any(m.startswith(QUERYING) for m in messages) or NOT_DOWNLOADED in messages
                    or process.poll() is not None)
        try:
            wait_for("the updater on %s to ask for the version" % app, RESTART_SECONDS, stopped)
        except AssertionError as error:
            return str(error)
        return None

    def record_install(self, layout):
        """One whole install, traced; its calls, and the program folder it made."""
        case, app = self.case_folder(layout + "-record")
        trace = os.path.join(case, "trace")
        outcome = self.run_case(layout, case, app, traced(self.install_arguments(app), trace), restart=False)
        self.assertEqual(outcome["install-status"], INSTALLED, "the traced install")
        self.assertEqual(outcome["devices"][0] == outcome["devices"][1], layout == "same file system",
                         "the work folder's file system")
        self.devices = outcome["devices"]
        return read_trace(trace), app

    @staticmethod
    def shape(call, app):
        """A call's text without what differs from run to run: the case's folder, a temporary
        name, descriptor numbers, the times of the files (when the copy reads a file, its time
        of access changes)."""
        text = re.sub(r"\.[A-Za-z0-9]{6}(?=[>\"])", ".XXXXXX", call.text.replace(os.path.dirname(app), "CASE"))
        text = re.sub(r"\b\d+<", "FD<", text)
        return re.sub(r"tv_sec=\d+, tv_nsec=\d+|/\* [^*]* \*/", "TIME", text)

    def recovery_arguments(self, app):
        return [DRIVER, "recover", app, os.path.join(app, "PatchTemp")]

    def killed_at(self, trace, app, call, recorded_app):
        """Why the traced run was not killed at call (as recorded in recorded_app), or None."""
        killed = [c for c in read_trace(trace) if c.result == "?" or "(INJECTED)" in c.result]
        if [self.shape(c, app) for c in killed] != [self.shape(call, recorded_app)]:
            return "the run was not stopped at %s but at %s" % (call, [str(c) for c in killed])
        return None

    def crash_case(self, layout, point, recovery_point=None, action=KILL):
        """Kills an install at point (a call and its count), or makes that call
        fail (action FAIL), and with recovery_point kills a recovery of it by
        the driver too; starts the real updater on what is left; the problems
        found, or None."""
        call, count = point
        name = "%s-%s-%d-%s" % (layout, call.name, count, action.split("=")[0])
        if recovery_point:
            name += "-recovery-%s-%d" % (recovery_point[0].name, recovery_point[1])
        case, app = self.case_folder(name)
        trace = os.path.join(case, "trace")
        install = traced(self.install_arguments(app), trace, calls=(call.name,), inject=(call.name, count),
                         action=action)
        then = []
        if recovery_point:
            then = [traced(self.recovery_arguments(app), os.path.join(case, "recovery-trace"),
                           calls=(recovery_point[0].name,), inject=(recovery_point[0].name, recovery_point[1]))]
        outcome = self.run_case(layout, case, app, install, restart=True, then=then)
        problems = [self.killed_at(trace, app, call, self.recorded_app)]
        if recovery_point:
            problems.append(self.killed_at(os.path.join(case, "recovery-trace"), app, recovery_point[0],
                                           self.recorded_recovery_app))
        problems = [p for p in problems if p]
        if outcome["failure"]:
            problems.append(outcome["failure"])
        messages = outcome["log"] or []
        tree = snapshot(app)
        state = "old" if tree == self.old else "new" if tree == self.new else None
        recovered = [m for m in messages if m.startswith(b"recovery")]
        if state is None:
            problems.append("the tree is neither old nor new: " + difference(tree, self.old, self.new))
        status = outcome["install-status"]
        if action == FAIL and {INSTALLED: "new", REFUSED_STATUS: "old", ROLLED_BACK_STATUS: "old"}.get(
                status, state) != state:
            problems.append("the install ended with status %s, and the %s tree stands" % (status, state))
        if action == FAIL and status not in (INSTALLED, REFUSED_STATUS, ROLLED_BACK_STATUS, BROKEN_STATUS):
            problems.append("the install ended with status %s" % status)
        expected = {"new": [[FINISHED_AT_START]], "old": [[], [ROLLED_BACK_AT_START]], None: [recovered]}[state]
        if recovered not in expected:
            problems.append("the %s tree, yet the updater logged %r" % (state, recovered))
        if NOT_DOWNLOADED in messages:
            problems.append("the start stopped with the install's error: %r" % messages)
        if outcome["second-recovery"] != RECOVERED_NOTHING:
            problems.append("a second recovery found more to do (status %s)" % outcome["second-recovery"])
        self.outcomes.append((recovery_point[0] if recovery_point else call,
                              recovery_point[1] if recovery_point else count, state, recovered))
        if problems:
            where = "install %s:when=%d" % (call.name, count)
            if recovery_point:
                where += ", recovery %s:when=%d (%s)" % (recovery_point[0].name, recovery_point[1], recovery_point[0])
            return "%s (%s): %s" % (call, where, "; ".join(problems))
        shutil.rmtree(case)
        return None

    def check_crashes(self, layout, action=KILL, fixture="whole"):
        self.require_tools(layout)
        self.crash_fixture(fixture)
        calls, self.recorded_app = self.record_install(layout)
        self.assertEqual(len({c.pid for c in calls}), 1, "the install runs in one thread (strace counts per thread)")
        self.assertEqual(snapshot(self.recorded_app), self.new,
                         difference(snapshot(self.recorded_app), self.old, self.new))
        points = kill_points(calls)
        self.assertGreater(len(points), 10, "the install's changing calls: %s" % [str(c) for c, _ in points])
        self.outcomes = []
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(CRASH_WORKERS) as pool:
            problems = [p for p in pool.map(lambda point: self.crash_case(layout, point, action=action), points)
                        if p]
        elapsed = time.monotonic() - started
        self.write_outcomes("install_journal_%s%s_%s.txt" % ("" if fixture == "whole" else fixture + "_",
                                                              "crashes" if action == KILL else "failures", layout),
                            points, elapsed, problems)
        self.assertEqual(problems, [], "%d of %d crash points went wrong" % (len(problems), len(points)))
        states = [state for _, _, state, _ in self.outcomes]
        self.assertIn("old", states)
        self.assertIn("new", states)

    def check_crashed_recoveries(self, layout):
        """Kills the recovery of an install killed just before its commit, and of
        one killed just after, at each of the recovery's calls."""
        self.require_tools(layout)
        self.crash_fixture()
        calls, self.recorded_app = self.record_install(layout)
        points = kill_points(calls)
        commit = next(at for at, (call, _) in enumerate(points) if "install.committed" in call.text)
        problems, self.outcomes, tried, started = [], [], 0, time.monotonic()
        for install_point in (points[commit], points[commit + 1]):
            call, count = install_point
            case, self.recorded_recovery_app = self.case_folder("%s-%s-%d-recovery" % (layout, call.name, count))
            recovery_trace = os.path.join(case, "recovery-trace")
            self.run_case(layout, case, self.recorded_recovery_app,
                          traced(self.install_arguments(self.recorded_recovery_app), os.path.join(case, "trace"),
                                 calls=(call.name,), inject=(call.name, count)), restart=False,
                          then=[traced(self.recovery_arguments(self.recorded_recovery_app), recovery_trace)])
            recovery_calls = read_trace(recovery_trace)
            problems += recovery_order_problems(recovery_calls, self.recorded_recovery_app,
                                                os.path.join(self.recorded_recovery_app, "PatchTemp"))
            recovery_points = kill_points(recovery_calls)
            self.assertGreater(len(recovery_points), 2, "the recovery's calls after %s" % call)
            tried += len(recovery_points)
            with concurrent.futures.ThreadPoolExecutor(CRASH_WORKERS) as pool:
                problems += [p for p in pool.map(lambda point: self.crash_case(layout, install_point, point),
                                                 recovery_points) if p]
        self.write_outcomes("install_journal_recovery_crashes_%s.txt" % layout, None, time.monotonic() - started,
                            problems)
        self.assertEqual(problems, [], "%d of %d crash points of the recovery went wrong" % (len(problems), tried))

    def test_a_crash_during_the_recovery_leaves_the_old_or_the_new_tree(self):
        self.check_crashed_recoveries("same file system")

    def test_a_crash_during_the_recovery_across_file_systems_leaves_the_old_or_the_new_tree(self):
        self.check_crashed_recoveries("across file systems")

    def test_a_crash_at_any_call_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("same file system")

    def test_a_crash_at_any_call_across_file_systems_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("across file systems")

    # A delta's tree holds only what changed: the files it leaves out stay as
    # they were (bytes, bits and times) whatever call the crash comes at.

    def test_a_crash_at_any_call_of_a_delta_install_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("same file system", fixture="delta")

    def test_a_crash_at_any_call_of_a_delta_install_across_file_systems_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("across file systems", fixture="delta")

    # A call that fails (EIO) instead: the install itself rolls back, or, when
    # the roll-back cannot be done, the next start does.

    def test_a_failure_at_any_call_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("same file system", action=FAIL)

    def test_a_failure_at_any_call_across_file_systems_leaves_the_old_or_the_new_tree(self):
        self.check_crashes("across file systems", action=FAIL)

    def test_past_its_last_call_the_install_completes(self):
        layout = "same file system"
        self.require_tools(layout)
        self.crash_fixture()
        calls, _ = self.record_install(layout)
        beyond = max(count for _, count in kill_points(calls)) + 1
        case, app = self.case_folder("beyond")
        install = traced(self.install_arguments(app), os.path.join(case, "trace"), calls=CHANGING_CALLS,
                         inject=(",".join(CHANGING_CALLS), beyond))
        outcome = self.run_case(layout, case, app, install, restart=True)
        self.assertEqual(outcome["install-status"], INSTALLED)
        self.assertIsNone(outcome["failure"])
        self.assertEqual([m for m in outcome["log"] if m.startswith(b"recovery")], [FINISHED_AT_START])
        self.assertEqual(snapshot(app), self.new, difference(snapshot(app), self.old, self.new))
        self.assertEqual(outcome["second-recovery"], RECOVERED_NOTHING)

    def write_outcomes(self, name, points, elapsed, problems):
        """What each crash point left, beside the test's output."""
        folder = os.environ.get("VELMORA_SCREENSHOTS", self.home)
        order = {id(call): at for at, (call, _) in enumerate(points or [])}
        with open(os.path.join(folder, name.replace(" ", "_")), "w") as f:
            f.write("%d crash points in %.1f s\n" % (len(self.outcomes), elapsed))
            for call, count, state, recovered in sorted(self.outcomes, key=lambda o: order.get(id(o[0]), 0)):
                f.write("%s:when=%d\t%s\t%s\t%s\n" % (call.name, count, state, recovered, call))
            f.writelines("PROBLEM %s\n" % p for p in problems)

    # The order of the calls, by which a power cut at any moment (the data
    # and folder entries that reached the disk being any that were synced)
    # leaves what the next start can carry out.

    def check_recorded_install(self, problems_of):
        """problems_of(calls, app, work) for one recorded install of each layout must be []."""
        self.require_tools("same file system")
        self.crash_fixture()
        for layout in LAYOUTS:
            with self.subTest(layout):
                self.require_tools(layout)
                calls, app = self.record_install(layout)
                problems = problems_of(calls, app, os.path.join(app, "PatchTemp"))
                self.assertEqual(problems, [], "the calls of one install: " + "\n".join(map(str, calls)))
                shutil.rmtree(os.path.dirname(app))

    def test_the_calls_come_in_an_order_that_survives_a_power_cut(self):
        self.check_recorded_install(lambda calls, app, work: order_problems(calls, app, work, self.devices))

    def test_each_old_file_is_kept_durably_before_it_is_replaced(self):
        """After a power cut the journal rolls back from the backups: an old
        file's backup entry must reach the disk before the rename over it can."""
        self.check_recorded_install(backup_problems)


    def test_after_a_crash_the_next_update_rolls_back_and_installs_whole(self):
        """The install killed after its first replacement; the next start, with
        the server there, rolls back and then updates as if nothing had been."""
        layout = "same file system"
        self.require_tools(layout)
        self.crash_fixture()
        calls, self.recorded_app = self.record_install(layout)
        points = kill_points(calls)
        first_replacement = next(at for at, (call, _) in enumerate(points)
                                 if call.name.startswith("rename") and "/temp/" in call.text)
        call, count = points[first_replacement + 1]
        shutil.copytree(self.source, os.path.join(self.app, "PatchTemp", "temp"), symlinks=True)
        trace = os.path.join(self.home, "trace")
        subprocess.run(traced(self.install_arguments(self.app), trace, calls=(call.name,), inject=(call.name, count)),
                       timeout=CALL_SECONDS, stdin=subprocess.DEVNULL, capture_output=True, cwd=self.home)
        self.assertIsNone(self.killed_at(trace, self.app, call, self.recorded_app))
        self.assertNotEqual(snapshot(self.app), self.old, "the crash left the install half done")
        package = {relative: content for relative, (content, _) in self.PACKAGE.items()}
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": make_zip(self.home, package)})

        self.assertTrue(self.run_updater(address), "the updater closes itself after a successful run")

        messages = self.log_messages()
        self.assertEqual([m for m in messages if m.startswith(b"recovery")], [ROLLED_BACK_AT_START])
        self.assertLess(messages.index(ROLLED_BACK_AT_START),
                        next(at for at, m in enumerate(messages) if m.startswith(QUERYING)))
        self.assertIn(DONE, messages)
        tree = snapshot(self.app)
        for relative, content in package.items():
            self.assertEqual(tree[relative][3], content, relative)
        for relative in ("data/settings.cfg", "notes.txt", "plugins/owner.so", self.platform.updater):
            self.assertEqual(tree[relative], self.old[relative], relative)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))

    # What a crash after the first files were placed leaves, made by hand (on
    # Windows no call can be stopped from outside): the journal, a backup of
    # the program's old file, the new files in place. The next start, with
    # the server gone, carries it out: an uncommitted journal rolls back, a
    # committed one finishes.
    LEFT_BY_A_CRASH = {
        "uncommitted": ("install.journal", ROLLED_BACK_AT_START, "old"),
        "committed": ("install.committed", FINISHED_AT_START, "new"),
    }

    def asked_for_the_version(self):
        """A state to wait for (with its description): the version query, which comes after the recovery."""
        def probe():
            try:
                return any(m.startswith(QUERYING) for m in self.log_messages())
            except (IndexError, OSError):
                return False  # a line being written
        return "the version query", probe

    def test_a_journal_left_by_a_crash_is_carried_out_at_the_start(self):
        work = os.path.join(self.app, "PatchTemp")
        journal = b"velmora install journal 1\nD 3 lib\nF E M W %d %s\nF N M W 12 data\\new.txt\n" \
                  b"F N M W 9 lib\\x.dll\nend\n" % (len(self.program), self.program.encode())
        for case, (journal_name, line, expected) in self.LEFT_BY_A_CRASH.items():
            with self.subTest(case):
                shutil.rmtree(work, ignore_errors=True)
                shutil.rmtree(os.path.join(self.app, "lib"), ignore_errors=True)
                for log in [n for n in os.listdir(self.app) if LOG_NAME.match(n)]:
                    os.remove(os.path.join(self.app, log))
                self.write(self.program, self.app_v1, 0o755)
                os.utime(os.path.join(self.app, self.program), ns=(OLD_TIME, OLD_TIME))
                old = snapshot(self.app)
                os.makedirs(os.path.join(work, "backup"))
                os.makedirs(os.path.join(work, "temp"))
                os.link(os.path.join(self.app, self.program), os.path.join(work, "backup", "0"))
                staged = os.path.join(work, "temp", self.program)
                with open(staged, "wb") as f:
                    f.write(self.app_v2)
                os.chmod(staged, 0o755)
                os.replace(staged, os.path.join(self.app, self.program))
                os.makedirs(os.path.join(self.app, "lib"))
                self.write("data/new.txt", b"new\n")
                self.write("lib/x.dll", b"MZ new\n")
                new = snapshot(self.app)
                with open(os.path.join(work, journal_name), "wb") as f:
                    f.write(journal)

                self.assertFalse(self.run_updater("http://127.0.0.1:%d/" % self.port, expect_exit=False,
                                                  until=self.asked_for_the_version()))

                messages = self.log_messages()
                self.assertEqual([m for m in messages if m.startswith(b"recovery")], [line])
                tree = snapshot(self.app)
                self.assertEqual(tree, old if expected == "old" else new, difference(tree, old, new))
                self.assertFalse(os.path.exists(os.path.join(work, "backup", "0")), "the backup is used or gone")
                self.assertFalse(os.path.exists(os.path.join(work, journal_name)), "the journal is carried out")

    # A journal that the start cannot carry out stops the run before anything
    # else, and is kept, with the backups, for someone to look at.
    BAD_JOURNALS = {
        "cut short": b"velmora install journal 1\nD 3 lib\nF E M W 6 app.s",
        "a name outside the program folder": b"velmora install journal 1\nF E M W 13 ..\\notes.txt\nend\n",
    }

    def test_a_journal_that_cannot_be_carried_out_stops_the_start(self):
        outside = os.path.join(self.home, "notes.txt")
        with open(outside, "wb") as f:
            f.write(b"beside the program folder\n")
        for name, journal in self.BAD_JOURNALS.items():
            with self.subTest(name):
                work = os.path.join(self.app, "PatchTemp")
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(os.path.join(work, "backup"))
                for relative, content in {"install.journal": journal, "backup/0": b"a backup\n"}.items():
                    with open(os.path.join(work, relative), "wb") as f:
                        f.write(content)
                for log in [n for n in os.listdir(self.app) if LOG_NAME.match(n)]:
                    os.remove(os.path.join(self.app, log))
                old, kept = snapshot(self.app), snapshot(work)

                self.assertFalse(self.run_updater("http://127.0.0.1:%d/" % self.port, expect_exit=False,
                                                  until=self.logged(NOT_DOWNLOADED)))

                messages = self.log_messages()
                self.assertTrue(messages[-2].startswith(RECOVERY_FAILED), [m.decode("cp949") for m in messages])
                self.assertFalse(any(m.startswith(QUERYING) for m in messages), "no version query")
                self.assertEqual(snapshot(self.app), old)
                self.assertEqual(snapshot(work), kept, "the journal and the backups are kept")
                with open(outside, "rb") as f:
                    self.assertEqual(f.read(), b"beside the program folder\n")

    def test_the_updater_installs_with_the_calls_of_the_driver(self):
        """The real updater's step 5, traced in a whole update, makes the calls
        that the driver makes, in the same order: what the crash and order
        tests find of the driver holds for the updater."""
        layout = "same file system"
        self.require_tools(layout)
        self.crash_fixture()
        calls, recorded = self.record_install(layout)
        package = {relative: content for relative, (content, _) in self.PACKAGE.items()}
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": make_zip(self.home, package)})
        trace = os.path.join(self.home, "updater-trace")
        # One file per thread (-ff): the install's calls come in its own thread's order.
        # The window's start opens many files: opens are not traced here.
        command = [STRACE, "-ff"] + traced([os.path.join(self.app, self.platform.updater), address, self.program],
                                           trace, calls=CHANGING_CALLS)[2:]
        run_traced_updater(self, command)
        self.assertIn(DONE, self.log_messages())
        threads = [read_trace(os.path.join(self.home, name)) for name in sorted(os.listdir(self.home))
                   if name.startswith("updater-trace.")]
        installing = [t for t in threads if any("install.committed" in c.text for c in t)]
        self.assertEqual(len(installing), 1, "one thread commits the install")
        self.assertEqual(install_shapes(installing[0], self.app, self.shape),
                         install_shapes([c for c in calls if c.name not in OPENING_CALLS], recorded, self.shape))

    def test_a_read_only_file_is_replaced(self):
        """A read-only file of the program folder (on Windows its read-only flag)
        is replaced like any other; the run ends as a successful one."""
        self.write("data/old.txt", b"old, read-only\n", 0o444)
        self.write("data/other.txt", b"another, read-only\n", 0o444)
        package = {self.program: self.app_v2, "data/old.txt": b"replaced\n"}
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": make_zip(self.home, package)})

        self.assertTrue(self.run_updater(address), "the updater closes itself after a successful run")

        self.assertIn(DONE, self.log_messages())
        self.assertEqual(self.read("data/old.txt"), b"replaced\n")
        self.assertEqual(self.read("data/other.txt"), b"another, read-only\n")
        self.assertEqual(self.read(self.program), self.app_v2)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))

    # Faults in the middle of a real update, from a real server: the disk
    # fills up, a folder cannot be written.

    disk_setup = ""
    disk_wrapper = []

    def on_small_disk(self, size):
        """The harness's run on a small disk, with disk_setup's shell lines run in
        the run's mount namespace once the program folder is on the disk ($disk),
        and the updater started through disk_wrapper."""
        command = super().on_small_disk(size)
        script = command.index("-c") + 1
        anchor = 'cp -a "$folder/." "$disk/" || exit 99\n'
        self.assertIn(anchor, command[script], "the harness's small-disk script changed")
        command[script] = command[script].replace(anchor, anchor + self.disk_setup)
        updater = command.index(os.path.join(self.home, "disk", self.platform.updater))
        return command[:updater] + self.disk_wrapper + command[updater:]

    def check_fault(self, package, reason, disk_setup, disk="64m"):
        """A real update of package that stops with the error, reason logged before
        it, the old tree as it was, and the target never started."""
        self.skip_on_windows("mount namespaces and tmpfs are Linux's")
        self.disk_setup = disk_setup
        old = snapshot(self.app)
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": make_zip(self.home, package)})
        self.assertFalse(self.run_updater(address, expect_exit=False, disk=disk, until=self.logged(NOT_DOWNLOADED),
                                          screenshot="install_journal_%s.png" % self._testMethodName[5:]))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        self.assertNotIn(DONE, messages)
        self.assertTrue(messages[-2].startswith(reason), "the line before the error: %r"
                        % [m.decode("cp949", "replace") for m in messages[-2:]])
        self.assertEqual(snapshot(self.app), old, difference(snapshot(self.app), old, old))
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")), "the target was not started")
        return messages

    def room_for(self, kilobytes):
        """A tmpfs size that holds the program folder and kilobytes more."""
        used = sum(-(-os.lstat(os.path.join(folder, name)).st_size // 4096) * 4
                   for folder, _, names in os.walk(self.app) for name in names)
        return "%dk" % (used + kilobytes + 64)

    # The work folder on a large tmpfs of its own over the small disk's: the
    # install copies across file systems.
    WORK_ELSEWHERE = ('mkdir -p "$disk/PatchTemp" && mount -t tmpfs -o size=64m velmora-work "$disk/PatchTemp"'
                      ' || exit 99\n')

    def test_a_disk_that_fills_up_midway_rolls_the_install_back(self):
        # 300 files of 100 bytes: 30 KB to write, less than the 256 KB free, which
        # their 300 pages (1.2 MB) do not fit: the copy fails in the middle.
        package = {self.program: self.app_v2, "data/old.txt": b"replaced\n"}
        package.update({"data/many/%03d.txt" % n: b"%03d" % n * 33 for n in range(300)})
        self.check_fault(package, ROLLED_BACK, self.WORK_ELSEWHERE, disk=self.room_for(256))

    def test_a_package_larger_than_the_room_left_is_refused(self):
        package = {self.program: self.app_v2, "data/old.txt": b"replaced\n", "data/big.bin": os.urandom(1 << 20)}
        messages = self.check_fault(package, REFUSED, self.WORK_ELSEWHERE, disk=self.room_for(256))
        self.assertIn(b"no room", messages[-2])

    def test_a_backup_that_could_not_be_removed_does_not_block_the_next_update(self):
        """Across file systems the old files are kept beside the new ones until
        the commit; one whose removal then fails (the first unlink of the
        update fails) may stay, but must not stand in the way of the next update."""
        self.skip_on_windows("strace is Linux's")
        self.disk_setup = self.WORK_ELSEWHERE
        package = {self.program: self.app_v2, "data/old.txt": b"replaced\n"}
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": make_zip(self.home, package)})
        self.disk_wrapper = ["env"] + ["%s=%s" % item for item in without_helpers(self.home).items()] + [
            STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlink,unlinkat", "--inject=unlink:error=EIO:when=1"]
        self.assertTrue(self.run_updater(address, disk="64m"), "the update ends by itself; its log: "
                        + self.log_text())
        self.assertIn(DONE, self.log_messages())
        self.assertEqual(self.read("data/old.txt"), b"replaced\n")
        left = [name for name in os.listdir(os.path.join(self.app, "data")) + os.listdir(self.app)
                if name.endswith(".velmora-old")]
        self.assertTrue(left, "the injected failure left a backup beside its target")
        self.server.close()
        shutil.rmtree(os.path.join(self.home, "disk"))
        package = {self.program: self.app_v2, "data/old.txt": b"version 3\n"}
        os.remove(os.path.join(self.home, "package.zip"))
        address = self.serve(b"1.0.3:package.zip:v3", {"/update/v3/package.zip": make_zip(self.home, package)})
        self.disk_wrapper = []

        self.assertTrue(self.run_updater(address, disk="64m"), "the next update ends by itself; its log: "
                        + self.log_text())

        self.assertEqual(self.read("data/old.txt"), b"version 3\n")

    # A sub-folder of the program folder mounted read-only: root's permission
    # bits would not stop the writes; a read-only mount does.
    READ_ONLY_DATA = 'mount --bind "$disk/data" "$disk/data" && mount -o remount,bind,ro "$disk/data" || exit 99\n'

    def test_a_file_in_a_read_only_folder_refuses_the_install(self):
        messages = self.check_fault({self.program: self.app_v2, "data/old.txt": b"replaced\n"}, REFUSED,
                                    self.READ_ONLY_DATA)
        self.assertIn(b"data", messages[-2])

    def test_a_new_folder_in_a_read_only_folder_refuses_the_install(self):
        messages = self.check_fault({self.program: self.app_v2, "data/sub/new.txt": b"new\n"}, REFUSED,
                                    self.READ_ONLY_DATA)
        self.assertIn(b"data", messages[-2])


    # On Windows a file that a running program holds open without delete
    # sharing cannot be renamed over; the install waits some seconds for it
    # to be let go, then refuses with nothing replaced.

    def hold(self, path, program=None):
        """hold_file.exe (or program, a copy of it) holding path (or, without
        one, running and holding nothing but its own file) in the updater's
        prefix, once it holds it."""
        self.assertTrue(os.path.isfile(HOLD_FILE), "VELMORA_HOLD_FILE must name the built hold_file.exe")
        holder = self.run_in_prefix([program or HOLD_FILE, "Z:" + path.replace("/", "\\") if path else "-"])
        self.addCleanup(self.let_go, holder)
        ready, _, _ = select.select([holder.stdout], [], [], self.platform.bound)
        said = holder.stdout.readline() if ready else b""
        self.assertEqual(said.strip(), b"held",
                         "hold_file.exe: %r" % (said or "nothing within %d s" % self.platform.bound))
        return holder

    @staticmethod
    def let_go(holder):
        if holder.poll() is None:
            holder.stdin.close()
            try:
                holder.wait(30)
            except subprocess.TimeoutExpired:
                holder.kill()
                holder.wait()

    def start_meeting_a_program(self, package, meet):
        """Starts an update of package whose version is told only once
        meet() (a program in the updater's prefix) has started; that program."""
        held = threading.Event()
        # The version is told once the file is held, so that the install meets it.
        address = self.serve(held_reply(held, self.platform.bound),
                             {"/update/v2/package.zip": make_zip(self.home, package)})
        process, _ = self.start_updater(address)
        holder = meet()
        held.set()
        self.live_folder = None
        return process, holder

    def check_held_file(self, let_go, held_file="data/old.txt"):
        """An update that meets held_file held open without delete sharing, let
        go (with let_go) once the install step has begun, or held through the
        install's wait."""
        if not self.windows:
            self.skipTest("only on Windows: Linux renames over a file that is held open")
        package = {self.program: self.app_v2, "data/old.txt": b"replaced\r\n", "data/new.txt": b"new\r\n"}
        if held_file == "app.exe":
            shutil.copy(HOLD_FILE, os.path.join(self.app, "app.exe"))
            with open(HOLD_FILE, "rb") as f:
                package["app.exe"] = f.read() + b"\0the new build"
        old = snapshot(self.app)
        process, holder = self.start_meeting_a_program(
            package, lambda: self.hold(os.path.join(self.app, *held_file.split("/"))))
        if let_go:
            what, probe = self.logged(INSTALLING, last=False)
            wait_for(what, self.platform.bound, lambda: probe() or process.poll() is not None)
            self.let_go(holder)
            try:
                process.wait(self.platform.bound)
            except subprocess.TimeoutExpired:
                self.fail("the update did not end once the file was let go; its log: " + self.log_text())
            self.assertIn(DONE, self.log_messages())
            self.assertEqual(self.read("data/old.txt"), b"replaced\r\n")
            self.assertEqual(self.read(self.program), self.app_v2)
            return
        what, probe = self.logged(NOT_DOWNLOADED)
        # The install's wait for the file (10 s) is within the bound.
        wait_for(what, self.platform.bound, lambda: probe() or process.poll() is not None)
        self.assertIsNone(process.poll(), "the updater stays open with the error; its log: " + self.log_text())
        shown = self.read_dialog()
        self.end_window(process)
        messages = self.log_messages()
        self.assertEqual(shown["status"], NOT_DOWNLOADED)
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        # Nothing replaced, nothing set aside.
        self.assertEqual(snapshot(self.app), old, difference(snapshot(self.app), old, old))
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")), "the target was not started")
        self.assertTrue(messages[-2].startswith(REFUSED), "the line before the error: %r"
                        % [m.decode("cp949", "replace") for m in messages[-2:]])

    def test_a_file_held_open_through_the_wait_refuses_the_install(self):
        self.check_held_file(let_go=False)

    def test_a_file_let_go_during_the_wait_is_replaced(self):
        self.check_held_file(let_go=True)

    def test_a_program_file_held_open_without_delete_sharing_refuses_the_install(self):
        self.check_held_file(let_go=False, held_file="app.exe")

    # Windows lets a running program's file be renamed, never replaced or
    # deleted: it is set aside beside itself, and a later start removes it.
    def test_a_running_programs_file_is_set_aside_and_removed_at_a_later_start(self):
        if not self.windows:
            self.skipTest("only on Windows: Linux replaces a running program's file like any other")
        running = os.path.join(self.app, "app.exe")
        shutil.copy(HOLD_FILE, running)
        with open(HOLD_FILE, "rb") as f:
            new_exe = f.read() + b"\0the new build"  # bytes past the image: it still runs
        with open(UPDATER_FILE, "rb") as f:
            new_updater = f.read() + b"\0the new build"
        package = {self.program: self.app_v2, "app.exe": new_exe, self.platform.updater: new_updater,
                   "data/new.txt": b"new\r\n"}
        process, holder = self.start_meeting_a_program(package, lambda: self.hold(None, program=running))
        what, probe = self.logged(DONE, last=False)
        wait_for(what, self.platform.bound, lambda: probe() or process.poll() is not None)
        # Asked now: the end of the run (wine-run's) ends its prefix, and every program in it.
        self.assertIsNone(holder.poll(), "the running program goes on; the log: " + self.log_text())
        try:
            process.wait(self.platform.bound)
        except subprocess.TimeoutExpired:
            self.fail("the update did not end by itself; its log: " + self.log_text())
        self.assertIn(DONE, self.log_messages(), self.log_text())
        self.assertEqual(self.read("app.exe"), new_exe)
        self.assertEqual(self.read(self.platform.updater), new_updater)
        self.assertEqual(self.read("data/new.txt"), b"new\r\n")
        self.assertTrue(os.path.exists(running + ".old"), "the running file set aside: %s" % os.listdir(self.app))
        wait_for("the program to be started again", self.platform.bound,
                 lambda: os.path.exists(os.path.join(self.app, "started-v2")))
        self.let_go(holder)

        # A later start, whatever it is asked, first removes what was set aside.
        later, _ = self.start_updater("http://127.0.0.1:%d/" % closed_port())
        self.live_folder = None
        wait_for("the set-aside files to go", self.platform.bound,
                 lambda: not os.path.exists(running + ".old") and not any(
                     name.endswith(".old") or name.endswith(".set-aside") for name in os.listdir(self.app)))
        self.end_window(later)
        self.assertEqual(self.read("app.exe"), new_exe)


class DeltaInstallCrash(DeltaRun):
    """A delta update killed in its install: the real updater, with a
    PUBLIC_KEY, over a folder that holds release 1, from a signed site with
    patches."""

    def test_after_a_crash_in_a_delta_install_the_next_update_rolls_back_and_updates_by_delta_again(self):
        self.skip_on_windows("strace is Linux's")
        self.assertTrue(shutil.which(STRACE), "strace is needed: apt-get install strace")
        for release in (1, 2):
            self.publish("%d.0" % release, self.tree(release))
        self.install("1.0")
        old = snapshot(self.app)
        # Killed before the second of the renames that put the unpacked files
        # in place (strace counts only the calls that name one): one file
        # replaced, the others not.
        changed = sorted(set(self.tree(2)) | {RECORD})
        trace = os.path.join(self.home, "trace")
        command = traced([os.path.join(self.app, self.platform.updater), self.serve_site(), self.program], trace,
                         calls=("rename",), inject=("rename", 2))
        command[1:1] = [option for relative in changed
                        for option in ("-P", os.path.join(self.app, "PatchTemp", "temp", relative))]
        run_traced_updater(self, command)
        calls = read_trace(trace)
        killed = [call.entries()[0][-1] for call in calls if call.result == "?"]
        self.assertEqual(len(killed), 1, "the update was killed at one rename: %s; its log: %s" % (
            [str(call) for call in calls], self.log_text()))
        self.assertIn(killed[0], [os.path.join(self.app, relative) for relative in changed])
        self.assertTrue(any(PLAN_LINE.match(m) for m in self.log_messages()), "it came by delta: " + self.log_text())
        self.assertTrue(os.path.exists(os.path.join(self.app, "PatchTemp", "install.journal")), "killed in its install")
        self.assertNotEqual(snapshot(self.app), old, "the crash left the install half done")
        for log in [name for name in os.listdir(self.app) if LOG_NAME.match(name)]:
            os.remove(os.path.join(self.app, log))  # the next run's log alone

        self.update("2.0", self.tree(1))

        messages = self.log_messages()
        self.assertEqual([m for m in messages if m.startswith(b"recovery")], [ROLLED_BACK_AT_START])
        self.assertLess(messages.index(ROLLED_BACK_AT_START),
                        next(at for at, m in enumerate(messages) if m.startswith(QUERYING)))
        self.assertEqual(snapshot(self.app)[SAME], old[SAME], "the file that stays is left as it was")


def order_problems(calls, app, work, devices):
    """What in the calls of a whole install (strace -f -y) a power cut could break;
    devices: the file systems of app and of work."""
    problems = []
    done = [(at, call) + call.entries() for at, call in enumerate(calls) if call.ok]

    def first(what, test, after=-1, before=len(calls)):
        for at, call, *_ in done:
            if after < at < before and test(call):
                return at
        problems.append(what)
        return None

    def last_change(path, before):
        """The last call before before that wrote path's data or its permission bits or times."""
        changed = -1
        for at, call, _, written, _ in done:
            touched = written or (call.descriptor(0) if call.name in ("fchmod", "utimensat", "fchown") else None)
            if at < before and touched == path:
                changed = at
        return changed

    def renamed_to(name):
        return lambda call: call.name.startswith("rename") and os.path.basename(call.entries()[0][-1]) == name \
            and os.path.dirname(call.entries()[0][-1]) == work

    def synced(path):
        return lambda call: call.name in ("fsync", "fdatasync") and call.descriptor(0) == path

    in_program = lambda path: within(path, app) and not within(path, work)
    # The journal: written, synced, renamed into place, its folder synced; only then the first change.
    journal = first("no rename of a journal to install.journal", renamed_to("install.journal"))
    if journal is None:
        return problems
    temporary = calls[journal].entries()[0][0]
    first("the journal %s was not synced before its rename" % temporary, synced(temporary),
          after=last_change(temporary, journal), before=journal)
    durable = first("the work folder was not synced after the journal's rename", synced(work), after=journal)
    for at, call, entries, written, _ in done:
        if call.name not in SYNCING_CALLS and any(map(in_program, entries + [written])):
            if durable is None or at < durable:
                problems.append("%s changed the program folder before the journal was durable" % call)
            break
    # Each rename over a target after a sync of the data renamed.
    def device(path):
        return devices[1] if within(path, work) else devices[0]

    def covers(path, folder):
        return lambda call: (call.name in ("fsync", "fdatasync") and call.descriptor(0) == path or
                             call.name == "syncfs" and device(call.descriptor(0)) == device(folder))
    for at, call, entries, _, _ in done:
        if call.name.startswith("rename") and in_program(entries[-1]) and not call.text.count(".velmora-old"):
            staged = entries[0]
            first("%s: no sync of its data between its last write and the rename" % call,
                  covers(staged, entries[-1]), after=last_change(staged, at), before=at)
    # The commit after a sync of every folder whose entries changed since the journal.
    commit = first("no rename of the journal to install.committed", renamed_to("install.committed"))
    if commit is None:
        return problems
    changed = {}
    for at, call, entries, _, _ in done:
        if journal < at < commit:
            parents = entries[1:] if call.name in ("link", "linkat") else entries
            for entry in parents:
                changed[os.path.dirname(entry)] = at
    for folder, at in sorted(changed.items()):
        first("%s changed at call %d (%s) and was not synced before the commit" % (folder, at, calls[at]),
              synced(folder), after=at, before=commit)
    first("the work folder was not synced after the commit", synced(work), after=commit)
    # What the install changes in the program folder after its commit (backups
    # beside their targets removed) is durable before it returns: the work
    # folder, the committed journal with it, goes next.
    after = {}
    for at, call, entries, _, _ in done:
        if at > commit and call.name not in SYNCING_CALLS:
            for entry in entries:
                if in_program(entry):
                    after[os.path.dirname(entry)] = at
    for folder, at in sorted(after.items()):
        first("%s changed after the commit (%s) and was not synced after it" % (folder, calls[at]),
              synced(folder), after=at)
    return problems


def recovery_order_problems(calls, app, work):
    """What in the calls of a recovery a power cut could break: its journal may
    go only once every change in the program folder is durable (a folder that
    is gone itself needs no sync, its parent does)."""
    done = [(at, call) for at, call in enumerate(calls) if call.ok]
    end = next((at for at, call in done if call.name in ("unlink", "unlinkat") and
                os.path.basename(call.entries()[0][0]) in ("install.journal", "install.committed")), None)
    if end is None:
        return ["the recovery never removed its journal"]
    changed, removed = {}, set()
    for at, call in done:
        if at < end and call.name not in SYNCING_CALLS:
            entries = call.entries()[0]
            for entry in (entries[1:] if call.name in ("link", "linkat") else entries):
                if within(entry, app) and not within(entry, work):
                    changed[os.path.dirname(entry)] = at
            if call.name == "rmdir" or call.name == "unlinkat" and "AT_REMOVEDIR" in call.text:
                removed.add(entries[0])
    problems = []
    for folder, at in sorted(changed.items()):
        if folder in removed:
            continue
        if not any(at < later < end and call.name in ("fsync", "fdatasync") and call.descriptor(0) == folder
                   for later, call in done):
            problems.append("%s: %s changed at %s and not synced before %s" % (
                os.path.basename(calls[end].entries()[0][0]), folder, calls[at], calls[end]))
    return problems


def backup_problems(calls, app, work):
    """Each backup (a link of an old file) not synced into its folder before the rename over the old file."""
    done = [(at, call) for at, call in enumerate(calls) if call.ok]
    problems = []
    for at, call in done:
        if call.name not in ("link", "linkat"):
            continue
        old = call.path(0) if call.name == "link" else call.path(1, 0)
        backup = call.entries()[0][-1]
        if not within(old, app) or within(old, work):
            continue
        over = next((later for later, c in done if later > at and c.name.startswith("rename")
                     and c.entries()[0][-1] == old), None)
        if over is None:
            continue
        if not any(at < between < over and c.name in ("fsync", "fdatasync") and
                   c.descriptor(0) == os.path.dirname(backup) for between, c in done):
            problems.append("%s: its folder not synced before %s" % (call, calls[over]))
    return problems


def install_shapes(calls, app, shape):
    """The changes of an install in the program folder, from its journal's
    creation to its commit's sync, each in shape(call, app)."""
    work = os.path.join(app, "PatchTemp")
    changes = []
    for call in calls:
        entries, written, synced = call.entries()
        paths = [p for p in entries + [written, synced] if p]
        if within(call.descriptor(0) if call.arguments and DESCRIPTOR.match(call.arguments[0]) else None, app):
            paths.append(call.descriptor(0))
        if (call.name in CHANGING_CALLS or call.creates()) and any(within(p, app) for p in paths) \
                and not any(LOG_NAME.match(os.path.basename(p)) for p in paths):
            changes.append(call)
    start = next(at for at, call in enumerate(changes) if ".install.journal." in call.text)
    commit = next(at for at, call in enumerate(changes) if "install.committed" in call.text)
    end = next((at for at, call in enumerate(changes) if at > commit and call.name in SYNCING_CALLS), commit)
    return [shape(call, app) for call in changes[start:end + 1]]
