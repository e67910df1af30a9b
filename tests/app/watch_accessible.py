#!/usr/bin/python3
"""Watches one process's window over AT-SPI, as a screen reader would.

Usage: watch_accessible.py PID SECONDS
Waits (up to 10 s) for the process's accessible application, switches off
this client's cache so that every read is a round trip to the window, then
reads the status bar's name and the progress bar's description every 20 ms
for SECONDS. One line a read, fields separated by "|": milliseconds since the
first read, how many milliseconds the window took to answer both, the status
text, the bar's description. Exits 1 if the application never appeared.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find_role(node, role):
    if node.get_role_name() == role:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find_role(child, role) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    deadline = time.monotonic() + 10
    status = bar = None
    while time.monotonic() < deadline:
        app = find_app(pid)
        if app is not None:
            status, bar = find_role(app, "status bar"), find_role(app, "progress bar")
            if status is not None and bar is not None:
                break
        time.sleep(0.1)
    if status is None or bar is None:
        return 1
    app.set_cache_mask(Atspi.Cache.NONE)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        asked = time.monotonic()
        shown = status.get_name() or ""
        described = bar.get_description() or ""
        answered = time.monotonic()
        print("%d|%d|%s|%s" % ((asked - start) * 1000, (answered - asked) * 1000, shown, described),
              flush=True)
        time.sleep(0.02)
    return 0


if __name__ == "__main__":
    sys.exit(main())
