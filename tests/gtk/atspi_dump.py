#!/usr/bin/python3
"""Prints the accessibility tree of one process as screen readers see it.

usage: atspi_dump.py <pid>

One line per object, depth-first, tab-separated:
depth, role, name, states (comma-separated), relations (type=target name;...),
description, text (the text interface's content, or "-"), value ("-" when
none), extents in the window (x,y,w,h), actions (comma-separated).
Exits 3 when the process is not on the bus within the limit, 4 when the
bus itself cannot be reached, 5 when pyatspi is not installed.
"""
import sys
import time

LIMIT_SECONDS = 20


def field(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def describe(obj, depth, out):
    import pyatspi
    states = sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())
    relations = []
    for r in obj.getRelationSet():
        targets = [r.getTarget(i) for i in range(r.getNTargets())]
        relations.append(pyatspi.relationToString(r.getRelationType()) + "=" +
                         "|".join(field(t.name) for t in targets if t is not None))
    text = "-"
    try:
        t = obj.queryText()
        text = field(t.getText(0, -1))
    except NotImplementedError:
        pass
    value = "-"
    try:
        value = "%g" % obj.queryValue().currentValue
    except NotImplementedError:
        pass
    extents = "-"
    try:
        e = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        extents = "%d,%d,%d,%d" % (e.x, e.y, e.width, e.height)
    except NotImplementedError:
        pass
    actions = []
    try:
        a = obj.queryAction()
        actions = [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        pass
    out.append("\t".join([str(depth), obj.getRoleName(), field(obj.name), ",".join(states), ";".join(relations),
                          field(obj.description), text, value, extents, ",".join(actions)]))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            describe(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    import os
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") and not os.environ.get("AT_SPI_BUS_ADDRESS"):
        print("no accessibility bus: no session bus to start it from", file=sys.stderr)
        return 4
    try:
        import pyatspi
    except ImportError as e:
        print("pyatspi is not installed (python3-pyatspi): %s" % e, file=sys.stderr)
        return 5
    try:
        desktop = pyatspi.Registry.getDesktop(0)
    except Exception as e:  # the bus or its registry is missing
        print("no accessibility bus: %s" % e, file=sys.stderr)
        return 4
    deadline = time.monotonic() + LIMIT_SECONDS
    while True:
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                out = []
                for i in range(app.childCount):
                    describe(app.getChildAtIndex(i), 0, out)
                print("\n".join(out))
                return 0
        if time.monotonic() > deadline:
            print("process %d is not on the accessibility bus after %d s" % (pid, LIMIT_SECONDS), file=sys.stderr)
            return 3
        time.sleep(0.1)  # the registry learns of new programs on its own


if __name__ == "__main__":
    sys.exit(main())
