#!/usr/bin/python3
"""Prints the accessible tree of one process as a screen reader sees it.

Usage: read_accessible.py PID
One line an object: depth, role, name and, for a value (a progress bar),
its current value, separated by "|"; a line break in a name shows as "\\n". Exits 1 if the process has no
accessible application yet.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth):
    shown = ""
    if "Value" in node.get_interfaces():
        shown = "%g" % Atspi.Value.get_current_value(node)
    name = (node.get_name() or "").replace("\n", "\\n")
    print("%d|%s|%s|%s" % (depth, node.get_role_name(), name, shown))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    pid = int(sys.argv[1])
    # Every call on the bus gives up after 2 s (5 s while a program starts),
    # so a window that stops answering ends the reader instead of hanging it.
    Atspi.set_timeout(2000, 5000)
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
