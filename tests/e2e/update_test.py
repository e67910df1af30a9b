"""A whole update, run by the real VelmoraUpdater in a window under Xvfb,
against an update server on 127.0.0.1 that serves a package made by zip."""

import http.server
import importlib.machinery
import importlib.util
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
HEADING = "설치된 프로그램을 최신 버전으로 업데이트 중입니다.\n잠시만 기다려 주십시오.".encode("cp949")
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


def load_publish():
    """scripts/publish as a module: its release manifest, made as a vendor's is."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "publish")
    loader = importlib.machinery.SourceFileLoader("publish", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("publish", loader))
    loader.exec_module(module)
    return module



def signed_release(path, program, secret):
    """The release manifest of the package at path, made and signed as scripts/publish
    makes it (release 1 of version 1.0.2), and its signature: {suffix: bytes}."""
    publish = load_publish()
    manifest = path + ".manifest"
    publish.write_manifest(manifest, program, "1.0.2", 1, None,
                           [publish.package_line(path, os.path.basename(path))] + publish.manifest_items(path))
    publish.sign(secret, manifest, manifest + ".minisig", "%s 1.0.2 release 1" % program)
    release = {}
    for suffix in (".manifest", ".manifest.minisig"):
        with open(path + suffix, "rb") as f:
            release[suffix] = f.read()
    return release


def make_keys(folder, names):
    """{name: (public key line, secret key path)}: minisign key pairs without a password."""
    keys = {}
    for name in names:
        public, secret = os.path.join(folder, name + ".pub"), os.path.join(folder, name + ".key")
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True, timeout=20,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(public) as f:
            keys[name] = (f.read().splitlines()[1], secret)
    return keys


def held_reply(event, seconds, body=b"1.0.2:package.zip:v2"):
    """A version reply told only once event is set (at most seconds later)."""
    def reply(handler, server):
        event.wait(seconds)
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)
    return reply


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

WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine-run")


class Platform:
    """What differs between the platforms' runs of one scenario: the updater's
    file, the program it updates and relaunches (its two versions), and the
    bound on each wait for a state of the run."""

    def __init__(self, name, updater, program, v1, v2, bound):
        self.name, self.updater, self.program, self.v1, self.v2 = name, updater, program, v1, v2
        self.bound = bound  # seconds until a state the scenario waits for


LINUX = Platform("linux", "VelmoraUpdater", "app.sh", APP_V1, APP_V2, 40)
# Under Wine a prefix is copied and started first; the relaunch goes through cmd.exe.
WINDOWS = Platform("windows", "VelmoraUpdater.exe", "app.cmd",
                   b"@echo 1> \"%~dp0started-v1\"\r\n", b"@echo 2> \"%~dp0started-v2\"\r\n", 90)
PLATFORM = WINDOWS if UPDATER.lower().endswith(".exe") else LINUX


def namespace_failure(command):
    """None when command (an unshare) works here; else why not, as a skip
    (the machine forbids mount namespaces) or a failure (anything else)."""
    def stderr_of(arguments):
        try:
            done = subprocess.run(arguments, capture_output=True, text=True, timeout=X_TOOL_SECONDS,
                                  stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return "%s took longer than %d s" % (" ".join(arguments), X_TOOL_SECONDS)
        return None if done.returncode == 0 else (done.stderr.strip() or "exit status %d" % done.returncode)

    forbidden = stderr_of(["unshare", "-m", "true"])
    if forbidden:
        return ("skip", "this machine forbids mount namespaces (unshare -m: %s)" % forbidden)
    failed = stderr_of(command + ["true"])
    if failed:
        return ("fail", "%s: %s" % (" ".join(command), failed))
    return None


# A wrapper script's run of "$@" (with its errors dropped): a SIGTERM to the
# script (how a Wine run is ended) is handed on to the run, and the script goes
# on with what follows once the run has ended; $status is the run's.
RUN_TO_ITS_END = ('"$@" 2>/dev/null & child=$!; trap \'kill -TERM $child\' TERM; status=0\n'
                  'while kill -0 $child 2>/dev/null; do wait $child; status=$?; done')


class UpdaterRun(unittest.TestCase):
    """A program folder with the updater in it, a private display and, once
    served, an update server; the scenarios of this and other files build on it.
    self.platform says whether the updater is Linux's or Windows' (under Wine)."""

    platform = PLATFORM

    def setUp(self):
        self.windows = self.platform is WINDOWS
        if self.windows:
            self.assertTrue(os.path.isfile(UPDATER), "VELMORA_UPDATER must name the built VelmoraUpdater.exe")
        else:
            self.assertTrue(os.access(UPDATER, os.X_OK), "VELMORA_UPDATER must name the built updater")
        self.program, self.app_v1, self.app_v2 = self.platform.program, self.platform.v1, self.platform.v2
        self.home = tempfile.mkdtemp(prefix="velmora-e2e-")
        self.app = os.path.join(self.home, "program")
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy2(UPDATER, os.path.join(self.app, self.platform.updater))
        self.write(self.program, self.app_v1, 0o755)
        self.write("data/settings.cfg", b"user's own\n")
        self.write("data/old.txt", b"old\n")
        # wine-run starts a private Xvfb of its own for each run.
        self.display = None if self.windows else Display()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.close()
        if self.display:
            self.display.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def skip_on_windows(self, reason):
        if self.windows:
            self.skipTest("not on Windows: " + reason)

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

    def updater_command(self, updater, seconds=None):
        """The command that starts the updater at path updater, and its
        environment; under Wine it is ended after twice the platform's bound,
        or 30 s after seconds when the run is to last longer."""
        if self.windows:
            limit = max(2 * self.platform.bound, (seconds or 0) + 30)
            return [WINE_RUN, updater], dict(os.environ, VELMORA_WINE_DISPLAY="1", VELMORA_WINE_TIMEOUT=str(limit))
        return [updater], dict(os.environ, DISPLAY=self.display.name)

    def require_namespaces(self, command):
        failure = namespace_failure(command)
        if failure and failure[0] == "skip":
            self.skipTest(failure[1])
        if failure:
            self.fail("a private mount namespace cannot be set up: " + failure[1])

    def logged(self, message, last=True):
        """A state to wait for: message is the last message logged (or, with
        last=False, any of them). Paired with its description."""
        def probe():
            try:
                messages = self.log_messages(self.live_folder)
            except (IndexError, OSError):
                return False  # a line being written
            return messages[-1:] == [message] if last else message in messages
        return ("the log to end with %r" % message.decode("cp949") if last else
                "%r in the log" % message.decode("cp949"), probe)

    def run_updater(self, address, expect_exit=True, arguments=None, screenshot=None,
                    disk=None, small_work_disk=None, until=None, seconds=None):
        """Runs the updater; returns True when it ended by itself. Without
        expect_exit it runs until until (a description and a probe) holds,
        failing when that takes longer than seconds (the platform's bound),
        and then the window is ended. The peak memory of a window left open is
        kept in self.peak_kilobytes.

        disk: the program folder lies on a tmpfs of that size for the run (e.g. "16m"), in a
        private mount namespace; afterwards what the tmpfs held replaces the program folder.
        small_work_disk ("1m"): PatchTemp is a tmpfs of that size in a mount
        namespace of the run's own; what it holds afterwards is listed in
        self.work_folder_after."""
        seconds = seconds or self.platform.bound
        if arguments is None:
            arguments = [address, self.program]
        command, env = self.updater_command(os.path.join(self.app, self.platform.updater), seconds)
        command += arguments
        # wine-run's own messages, a wrapper's set-up errors, or the updater's.
        setup_errors = os.path.join(self.home, "run-errors")
        if disk:
            command = self.on_small_disk(disk) + arguments
        after = os.path.join(self.home, "work-folder-after")
        if small_work_disk:
            os.makedirs(os.path.join(self.app, "PatchTemp"), exist_ok=True)
            unshare = ["unshare", "-m", "--propagation", "private"]
            self.require_namespaces(unshare)
            # Only the set-up's errors reach setup_errors; the updater's own go nowhere.
            script = ('app="$1"; shift; mount -t tmpfs -o size=%s tmpfs "$app/PatchTemp" || exit 77\n'
                      '%s\nls -A "$app/PatchTemp" > "%s"\n' % (small_work_disk, RUN_TO_ITS_END, after))
            command = unshare + ["sh", "-c", script, "sh", self.app] + command
        with open(setup_errors, "wb") as errors:
            process = subprocess.Popen(command, cwd=self.home, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=errors)
        self.addCleanup(self.stop, process)
        # On a small disk the log lies on a tmpfs that only the run's own
        # mount namespace sees: it is read through the run's root.
        self.live_folder = "/proc/%d/root%s" % (process.pid, os.path.join(self.home, "disk")) if disk else None
        if expect_exit:
            try:
                process.wait(seconds)
                return True
            except subprocess.TimeoutExpired:
                pass
        else:
            what, probe = until
            deadline = time.monotonic() + seconds
            while process.poll() is None and not probe():
                if time.monotonic() > deadline:
                    self.end_window(process)
                    self.fail("waited %d s for %s; the log: %s" % (seconds, what, self.log_text()))
                time.sleep(0.05)
            if process.poll() is not None and not probe():
                with open(setup_errors, "rb") as f:
                    errors = f.read().decode(errors="replace").strip()
                self.fail("the updater ended (status %d) before %s; the log: %s; its errors: %s"
                          % (process.returncode, what, self.log_text(), errors[-2000:]))
        ended = process.poll() is not None
        if not ended:
            self.peak_kilobytes = self.peak_memory(process.pid)
        if not ended and screenshot and self.windows:
            self.dialog = self.read_dialog()
        elif not ended and screenshot:
            self.save_screenshot(env, screenshot)
        if not ended:
            self.end_window(process)
        if disk or small_work_disk:
            with open(setup_errors, "rb") as f:
                errors = f.read().decode(errors="replace").strip()
            self.assertNotIn(process.returncode, (77, 99), "the small disk could not be set up: " + errors)
        if small_work_disk:
            self.assertTrue(os.path.exists(after), "the run left no listing of PatchTemp: " + errors)
            with open(after) as listing:
                self.work_folder_after = listing.read().split()
        return ended

    @staticmethod
    def stop(process):
        """Ends a run that a failed scenario left going: wine-run is asked first,
        so that it takes its Xvfb, wineserver and prefix copy with it."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def end_window(self, process):
        """The updater never closes itself after a failure: Esc ends the window
        on Linux; under Wine the run is ended through wine-run, which takes
        its wineserver, and the window, with it."""
        try:
            if self.windows:
                process.terminate()
                process.wait(30)
            else:
                press_escape(dict(os.environ, DISPLAY=self.display.name))
                process.wait(X_WAIT_SECONDS)
        except (AssertionError, subprocess.TimeoutExpired) as error:
            process.send_signal(signal.SIGKILL)
            process.wait()
            self.fail("the update window could not be ended: %s" % error)

    def escape(self, process, env, during):
        """Hands the running updater's window Esc; returns when it was pressed
        and when the updater had ended, failing within seconds if it does not."""
        if self.windows:
            self.read_dialog("escape")
            # From the helper's end: the dialog had its IDCANCEL by then.
            pressed = time.monotonic()
            self.wait_for(lambda: self.wine_process() is None, 5, "Esc to end the updater during " + during)
            ended = time.monotonic()
            try:
                process.wait(30)  # wine-run ends its wineserver too
            except subprocess.TimeoutExpired:
                self.fail("wine-run did not end after the updater")
            return pressed, ended
        window = find_update_window(env)
        subprocess.run(["xdotool", "windowfocus", window], env=env, timeout=10, check=True)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "Escape"], env=env, timeout=10, check=True)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            self.fail("Esc did not end the updater during " + during)
        return pressed, time.monotonic()

    def start_updater(self, address):
        command, env = self.updater_command(os.path.join(self.app, self.platform.updater))
        process = subprocess.Popen(command + [address, self.program], cwd=self.home, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, process)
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
        unshare = ["unshare", "-m", "--propagation", "private"]
        self.require_namespaces(unshare)
        start, _ = self.updater_command(os.path.join(disk, self.platform.updater))
        script = ('disk="$1"; size="$2"; folder="$3"; shift 3\n'
                  'mount -t tmpfs -o size="$size" velmora-disk "$disk" && cp -a "$folder/." "$disk/" || exit 99\n'
                  + RUN_TO_ITS_END + '\n'
                  'rm -rf "$folder" && cp -a "$disk" "$folder"\n'
                  'exit $status\n')
        return unshare + ["sh", "-c", script, "sh", disk, size, self.app] + start

    def peak_memory(self, pid):
        """The updater's peak resident memory (VmHWM) in KiB; under Wine, of
        the Wine process that runs VelmoraUpdater.exe from this program folder."""
        if self.windows:
            pid = self.wine_process() or pid
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def wine_process(self):
        """Under Wine the program's process shows its Windows path as its name."""
        folder = os.path.basename(self.home).encode()
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    name = f.read().split(b"\0")[0]
            except OSError:
                continue
            if name.lower().endswith(b"velmoraupdater.exe") and folder in name:
                return int(entry)
        return None

    def prefix_env(self, display=False, seconds=None):
        """The environment of a Wine program run in the updater's own prefix (a
        file's sharing, its windows, and whether a program runs from a file are
        known to that prefix's wineserver only); with display, on the updater's
        display. Once the updater's Wine process is there."""
        pid = wait_for("the updater's Wine process", seconds or self.platform.bound, self.wine_process)
        with open("/proc/%d/environ" % pid, "rb") as f:
            environ = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WINESERVER")}
        env.update(WINEPREFIX=environ[b"WINEPREFIX"].decode(), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        # The updater's locale, and with it its code page (wine-run's, 949).
        for name in ("LC_ALL", "LOCPATH"):
            env.pop(name, None)
            if name.encode() in environ:
                env[name] = environ[name.encode()].decode()
        if display and b"DISPLAY" in environ:
            env["DISPLAY"] = environ[b"DISPLAY"].decode()
        return env

    def run_in_prefix(self, command, display=False):
        """command (a Windows program and its arguments) started by Wine in the updater's prefix."""
        return subprocess.Popen(["wine"] + command, env=self.prefix_env(display), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def read_dialog(self, command="show"):
        """Under Wine: the update dialog read back by read_dialog.exe, run in the
        run's own prefix ({"status": ..., "bar": (low, high, position, text),
        "heading": ...}, texts in CP949), or with "escape" handed Esc."""
        helper = os.environ.get("VELMORA_READ_DIALOG", "")
        self.assertTrue(os.path.isfile(helper), "VELMORA_READ_DIALOG must name the built read_dialog.exe "
                        "(cmake --build ... --target velmora_read_dialog)")
        try:
            done = subprocess.run(["wine", helper, command], env=self.prefix_env(seconds=X_WAIT_SECONDS),
                                  capture_output=True, timeout=30,
                                  stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            self.fail("read_dialog %s took longer than 30 s" % command)
        self.assertEqual(done.returncode, 0, "read_dialog %s: %s" % (command, done.stderr.decode(errors="replace")))
        shown = {}
        for line in done.stdout.replace(b"\r", b"").split(b"\n"):
            if b": " in line:
                key, value = line.split(b": ", 1)
                shown[key.decode()] = value
        if "bar" in shown:
            low, high, position, text = (shown["bar"].split(b" ", 3) + [b""])[:4]
            shown["bar"] = (int(low), int(high), int(position), text)
        return shown

    def save_screenshot(self, env, name):
        """Saves the screen beside the test output and checks the window's title."""
        window = find_update_window(env)
        self.assertEqual(x_tool(env, "xdotool", "getwindowname", window), "Kestrune")
        folder = os.environ.get("VELMORA_SCREENSHOTS", self.home)
        x_tool(env, "import", "-window", "root", os.path.join(folder, name), seconds=2 * X_TOOL_SECONDS)
        self.assertTrue(os.path.getsize(os.path.join(folder, name)) > 0, "screenshot " + name)

    def log_text(self):
        try:
            return repr([m.decode("cp949", "replace") for m in self.log_messages()])
        except (IndexError, OSError) as error:
            return "unreadable (%s)" % error

    def log_messages(self, folder=None):
        """The message part of every log line, in order (the log lies beside the updater)."""
        messages = []
        folder = folder or self.app
        for name in sorted(os.listdir(folder)):
            if len(name) == 14 and name.endswith(".txt") and name[4] == "-":
                with open(os.path.join(folder, name), "rb") as f:
                    lines = f.read().split(b"\r\n")
                for line in lines:
                    if line:
                        messages.append(line.split(b"] : ", 1)[1])
        return messages


class UpdateEndToEnd(UpdaterRun):
    def test_full_run(self):
        package = make_zip(self.home, {self.program: self.app_v2, "data/new.txt": b"new\n",
                                       "data/old.txt": b"replaced\n", "lib/sub/x.so": b"\x7fELF" * 500})
        address = self.serve(b"1.0.2:package.zip:v2", {"/update/v2/package.zip": package})

        self.assertTrue(self.run_updater(address), "the updater closes itself after a successful run")

        self.assertEqual(self.server.requests, [
            "GET /version/appinfo.php?filename=%s&format=json HTTP/1.1" % self.program,
            "GET /update/v2/package.zip HTTP/1.1"])
        messages = self.log_messages()
        self.assertEqual(messages[1], b"URL : http://127.0.0.1:%d/version/appinfo.php" % self.server.port)
        self.assertEqual(messages[2], b"POST Msg : filename=%s&format=json" % self.program.encode())
        self.assertEqual([m for m in messages if not m.startswith((b"URL", b"POST", b"response"))],
                         [PREPARING, DOWNLOADING, UNPACKING, INSTALLING, FINISHING, DONE])
        self.assertIn(b"response : 1.0.2:package.zip:v2", messages)
        self.assertEqual(self.read("data/new.txt"), b"new\n")
        self.assertEqual(self.read("data/old.txt"), b"replaced\n")
        self.assertEqual(self.read("lib/sub/x.so"), b"\x7fELF" * 500)
        self.assertEqual(self.read("data/settings.cfg"), b"user's own\n")
        self.assertEqual(self.read(self.program), self.app_v2)
        if not self.windows:  # Windows has no file modes to keep
            self.assertTrue(os.stat(os.path.join(self.app, self.program)).st_mode & stat.S_IXUSR)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        self.wait_for(lambda: os.path.exists(os.path.join(self.app, "started-v2")), 10 if self.windows else 5,
                      "the new program's mark: it was started")
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))

    def test_no_package_named(self):
        address = self.serve(b"1.0.2::v2")
        self.assertFalse(self.run_updater(address, expect_exit=False,
                                          until=self.logged(b"response : 1.0.2::v2")))
        messages = self.log_messages()
        # The preparing text stays on the status line; nothing more is logged.
        self.assertEqual(messages[0], PREPARING)
        self.assertEqual(messages[-1], b"response : 1.0.2::v2")
        self.assertEqual(len(messages), 4)
        self.assertEqual(len(self.server.requests), 1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))
        self.assertEqual(self.read(self.program), self.app_v1)

    def test_invalid_arguments(self):
        self.assertFalse(self.run_updater(None, expect_exit=False, arguments=["http://127.0.0.1:1/"],
                                          screenshot="invalid_arguments.png", until=self.logged(INVALID_ARGUMENTS)))
        self.assertEqual(self.log_messages(), [INVALID_ARGUMENTS])
        if self.windows:  # the dialog as read back on Windows; Linux's is in the screenshot
            self.assertEqual(self.dialog["status"], INVALID_ARGUMENTS)
        self.assertEqual(self.read(self.program), self.app_v1)

    def test_closed_port(self):
        self.assertFalse(self.run_updater("http://127.0.0.1:%d/" % closed_port(), expect_exit=False,
                                          until=self.logged(NETWORK_ERROR)))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NETWORK_ERROR)
        self.assertEqual(sum(m.startswith("에러".encode("cp949")) for m in messages), 1)

    def test_missing_package(self):
        address = self.serve(b"1.0.2:package.zip:v2")
        self.assertFalse(self.run_updater(address, expect_exit=False, until=self.logged(NOT_DOWNLOADED)))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        self.assertNotIn(FINISHING, messages)
        self.assertEqual(self.read(self.program), self.app_v1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")))

    def assert_nothing_installed(self, messages):
        """The run stopped at the install step with its error, the program folder as it was."""
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertIn(INSTALLING, messages)
        self.assertNotIn(DONE, messages)
        self.assertEqual(sorted(os.listdir(os.path.join(self.app, "data"))), ["old.txt", "settings.cfg"])
        self.assertEqual(self.read("data/old.txt"), b"old\n")
        self.assertEqual(self.read(self.program), self.app_v1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp", "temp")))
        self.assertFalse(os.path.exists(os.path.join(self.app, "started-v1")), "the target was not started")

    def test_damaged_item(self):
        # The eighth of ten items is damaged: the seven before it were unpacked already.
        tree = {"data/item%d.txt" % n: b"item %d " % n * 2000 for n in range(7)}
        tree["data/old.txt"] = b"damaged " * 3000
        tree.update({"data/late%d.txt" % n: b"late %d " % n * 2000 for n in range(2)})
        package = make_zip(self.home, tree, damaged="data/old.txt")
        address = self.serve(b"x:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, until=self.logged(NOT_DOWNLOADED)))
        self.assert_nothing_installed(self.log_messages())

    def test_zip_bomb_on_a_small_disk(self):
        # 256 MiB of zeros in a package of a quarter MiB, for a disk of 24 MiB.
        package = make_bomb(self.home, "data/bomb.bin", 256 << 20)
        address = self.serve(b"x:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, disk="24m",
                                          until=self.logged(NOT_DOWNLOADED)))
        self.assertTrue(os.path.exists(os.path.join(self.app, "PatchTemp", "package.zip")), "the run was on the disk")
        self.assert_nothing_installed(self.log_messages())

    def test_work_folder_link(self):
        """A PatchTemp that links to a folder elsewhere: what the link points
        to survives whole. On Linux the run removes the link and works in a
        real folder of its own; Wine shows a Unix link as the folder it leads
        to and cannot remove it through the Windows calls, so there the
        update stops before anything is written."""
        outside = os.path.join(self.home, "outside")
        os.makedirs(os.path.join(outside, "sub", "deep"))
        for relative, content in {"keep.txt": b"precious", "sub/deep/keep.dll": b"deep"}.items():
            with open(os.path.join(outside, relative), "wb") as f:
                f.write(content)
        os.symlink(outside, os.path.join(self.app, "PatchTemp"))
        package = make_zip(self.home, {self.program: self.app_v2})
        address = self.serve(b"1.0.2:package.zip", {"/update/package.zip": package})

        if self.windows:
            self.assertFalse(self.run_updater(address, expect_exit=False, until=self.logged(NOT_DOWNLOADED)))
            self.assertEqual(self.read(self.program), self.app_v1)
        else:
            self.assertTrue(self.run_updater(address))
            self.assertIn(DONE, self.log_messages())
            self.assertEqual(self.read(self.program), self.app_v2)
            self.assertFalse(os.path.lexists(os.path.join(self.app, "PatchTemp")))
        self.assertEqual(sorted(os.listdir(outside)), ["keep.txt", "sub"])
        with open(os.path.join(outside, "keep.txt"), "rb") as f:
            self.assertEqual(f.read(), b"precious")
        with open(os.path.join(outside, "sub", "deep", "keep.dll"), "rb") as f:
            self.assertEqual(f.read(), b"deep")

    def test_cut_version_reply(self):
        """A version reply that ends before its announced length is a network
        failure: its fields (here a folder cut short) are never used."""
        address = self.serve(cut_reply(1000, b"1.0.2:package.zip:v2/su"),
                             {"/update/v2/su/package.zip": b"never fetched"})
        self.assertFalse(self.run_updater(address, expect_exit=False, until=self.logged(CONNECTION_ABORTED)))
        messages = self.log_messages()
        self.assertEqual(messages[-1], CONNECTION_ABORTED)
        self.assertFalse(any(m.startswith(b"response") for m in messages))
        # Tried again, as a cut reply may pass; the package is never asked for.
        self.assertTrue(self.server.requests, "the version is asked for")
        self.assertFalse([r for r in self.server.requests if "/update/" in r], "no package is fetched")
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp")))

    def test_endless_version_reply(self):
        """A version reply that never ends is cut off at 1 MiB, never logged,
        and the updater's memory stays bounded."""
        address = self.serve(endless_reply())
        self.assertFalse(self.run_updater(address, expect_exit=False, until=self.logged(INVALID_RESPONSE)))
        messages = self.log_messages()
        self.assertEqual(messages[-1], INVALID_RESPONSE)
        self.assertFalse(any(m.startswith(b"response") for m in messages))
        # Tried again, as a cut reply may pass; the package is never asked for.
        self.assertTrue(self.server.requests, "the version is asked for")
        self.assertFalse([r for r in self.server.requests if "/update/" in r], "no package is fetched")
        self.assertLess(self.server.sent, 64 << 20, "the reply is not read on")
        self.assertGreater(self.peak_kilobytes, 0, "the updater's process was found")
        self.assertLess(self.peak_kilobytes, 200 << 10, "peak memory of the updater in KiB")

    def check_package_that_does_not_fit(self, package):
        """A package that does not fit a 1 MiB work folder: the download stops
        at once (or never starts), leaves nothing, and the run ends as for a
        bad package."""
        self.skip_on_windows("a PatchTemp that is a mount point of its own is, to Windows, a volume mounted "
                             "in a folder, which the file layer never writes through: the run stops before "
                             "the download (work_folder_link shows that rule)")
        address = self.serve(b"1.0.2:package.zip", {"/update/package.zip": package})
        self.assertFalse(self.run_updater(address, expect_exit=False, small_work_disk="1m",
                                          until=self.logged(NOT_DOWNLOADED)))
        messages = self.log_messages()
        self.assertEqual(messages[-1], NOT_DOWNLOADED)
        self.assertNotIn(FINISHING, messages)
        self.assertIn("GET /update/package.zip HTTP/1.1", self.server.requests, "the package was asked for")
        self.assertEqual(self.work_folder_after, [], "no part of the package is left")
        self.assertLess(self.server.sent, 64 << 20, "the download stops at once")
        self.assertEqual(self.read(self.program), self.app_v1)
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
        self.wait_for(lambda: os.path.exists(package) and os.path.getsize(package) > 256 * 1024,
                      self.platform.bound, "the download to be under way")
        if self.windows:
            shown = self.read_dialog()
            self.assertEqual(shown["status"], DOWNLOADING)
            low, high, position, _ = shown["bar"]
            self.assertTrue(low < high and low <= position <= high, "the bar: %r" % (shown["bar"],))
            self.assertEqual(shown["heading"], HEADING.replace(b"\n", b"|"))
        pressed, ended = self.escape(process, env, "the download")

        self.assertFalse(os.path.exists(package), "the partial package was left behind")
        self.assertEqual(self.read(self.program), self.app_v1)
        self.assertFalse(os.path.exists(os.path.join(self.app, "PatchTemp", "temp")))
        messages = self.log_messages()
        self.assertEqual(messages[-1], DOWNLOADING, "no step after the download")
        # Under Wine, hiding the dialog alone takes 2 s: Wine's X11 driver waits that long for a window
        # manager to set WM_STATE on a managed window before it unmaps it, and wine-run's Xvfb has no
        # window manager. The idle dialog (invalid arguments) takes as long to end after Esc.
        bound = 1.0 + (2.0 if self.windows else 0.0)
        self.assertLess(ended - pressed, bound, "the updater took %.1f s to end, not under %.1f s"
                        % (ended - pressed, bound))

if __name__ == "__main__":
    unittest.main()
