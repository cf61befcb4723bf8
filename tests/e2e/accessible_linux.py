"""The installed program's window read through AT-SPI, as a screen reader
reads it (run by accessible_linux.sh, in a D-Bus session of its own, on
the test's own port, which the program lists as COM1):
  accessible_linux.py <tessal> <file for its standard error> <the test's port>
Each control has its name, the received field is labelled by the
"Received:" label, the port list is described by its tooltip's text, and
no object is read out under an internal window name. Choosing COM1 and
pressing Connect through their accessible actions, as assistive tools do,
connects (the received field shows "1") with no critical warning on
standard error; Alt+F4 ends the program with exit code 0. (Not Quit
through its accessible action: GTK 3.24's action on an item of a menu
that was never shown walks up to the application's object and warns.)
"""
import os
import stat
import subprocess
import sys
import time

import pyatspi

PATIENCE = 10.0  # seconds, for what must come (tests/support/patience.h)
# For the window to come up, as scripts/lib/x_window.sh waits for it: a
# loaded machine, or the sanitizers, slow the start more than anything else.
START = 60.0

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def wait_for(probe, seconds=PATIENCE):
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # an object still being made, or gone
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(0.1)


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def walk(obj):
    yield obj
    for child in children(obj):
        if child is not None:
            yield from walk(child)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def relation_targets(obj, kind):
    targets = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == kind:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def do_action(obj, name):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    return False


def text_of(obj):
    return obj.queryText().getText(0, -1)


SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib")


def press_on_window(pid, key):
    """The key on the program's window, focused first, by the shell tests'
    helpers: on the X display, or on the Wayland compositor of the test's
    own (scripts/lib/keyboard.sh, after the prelude)."""
    subprocess.run(["bash", "-c", '. "$0/prelude.sh"; . "$support/keyboard.sh"; '
                    'window=$(wait_for_window "$1") && [ -n "$window" ] && '
                    'focus_window "$window" && press "$2"', SUPPORT, str(pid), key])


def close_with_alt_f4(program):
    """Alt+F4 on the window, as scripts/lib/close_window.sh presses it:
    again every 5 s while the program runs, for up to 30 s."""
    for _ in range(6):
        press_on_window(program.pid, "alt+F4")
        try:
            code = program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            continue
        check(code == 0, f"the program ended with exit code {code}")
        return
    check(False, "the program still runs after Alt+F4")


def controls(frame):
    """The panel's controls, in layout order, and the port list's entry."""
    combo = next(o for o in walk(frame) if o.getRole() == pyatspi.ROLE_COMBO_BOX)
    panel = combo.parent
    found = {"panel": panel, "ports": combo}
    found["entry"] = next(o for o in children(combo) if o.getRole() == pyatspi.ROLE_TEXT)
    found["list"] = next(o for o in children(combo) if o.getRole() == pyatspi.ROLE_MENU)
    texts = [o for o in children(panel) if o.getRole() == pyatspi.ROLE_TEXT]
    buttons = [o for o in children(panel) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    labels = [o for o in children(panel) if o.getRole() == pyatspi.ROLE_LABEL]
    found["message"], found["received"] = texts
    found["connect"], found["send"] = buttons
    (found["label"],) = labels
    return found


def on_test_port_only(port):
    """Refuses to run anywhere but in a runner's namespace, where the port
    is the test's own pseudo-terminal (majors 136 to 143), never a serial
    device of the machine."""
    if os.environ.get("TESSAL_ISOLATED") != "1":
        sys.exit("refusing to run: not in a runner's namespace")
    try:
        node = os.stat(port)
    except OSError:
        sys.exit(f"refusing to run: no {port}")
    if not stat.S_ISCHR(node.st_mode) or not 136 <= os.major(node.st_rdev) <= 143:
        sys.exit(f"refusing to run: {port} is no pseudo-terminal of the test's")


def main():
    binary, stderr_path, port = sys.argv[1:4]
    on_test_port_only(port)
    description = f"COM1: {port} \u2014 Tessal test adapter"
    with open(stderr_path, "w") as stderr:
        program = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=stderr)
    try:
        app = wait_for(lambda: application(program.pid), START)
        if not check(app is not None, "the program never joined the accessibility bus"):
            return
        # Shown, once the frame has built and named everything in it.
        frame = wait_for(lambda: next(o for o in children(app) if o.getRole() == pyatspi.ROLE_FRAME
                                      and o.getState().contains(pyatspi.STATE_SHOWING)), START)
        found = frame and wait_for(lambda: controls(frame), START)
        if not check(found is not None, "the window's controls are not where the layout puts them"):
            return

        names = [
            ("the frame", frame, ("Tessal",)),
            ("the port list", found["ports"], ("Port",)),
            ("the port list's entry", found["entry"], ("Port",)),
            ("Connect", found["connect"], ("Connect",)),
            ("the message field", found["message"], ("Message",)),
            ("Send", found["send"], ("Send",)),
            ("the label", found["label"], ("Received:",)),
            ("the received field", found["received"], ("Received:", "Received")),
        ]
        for what, obj, want in names:
            check(obj.name in want, f"{what} is read as {obj.name!r}, not {want[0]!r}")
        for obj in walk(frame):
            check(not obj.name.startswith("ID_"),
                  f"a {obj.getRoleName()} is read out as its window name {obj.name!r}")
        labelled_by = relation_targets(found["received"], pyatspi.RELATION_LABELLED_BY)
        check([t.name for t in labelled_by] == ["Received:"],
              "the received field is not labelled by the \"Received:\" label")
        label_for = relation_targets(found["label"], pyatspi.RELATION_LABEL_FOR)
        check(len(label_for) == 1 and label_for[0].getRole() == pyatspi.ROLE_TEXT and
              label_for[0].name == found["received"].name,
              "the \"Received:\" label labels no field")
        check(found["ports"].description == description,
              f"the port list is described as {found['ports'].description!r}, "
              f"not its tooltip {description!r}")

        # Choosing COM1 as assistive tools do: the list's entry's action,
        # with the list never shown.
        com1 = next((o for o in children(found["list"]) if o.name == "COM1"), None)
        if not check(com1 is not None, "COM1 is not in the port list"):
            return
        do_action(com1, "click")
        check(wait_for(lambda: text_of(found["entry"]) == "COM1"),
              "choosing COM1 through its action left the list showing "
              f"{text_of(found['entry'])!r}")
        do_action(found["connect"], "click")
        check(wait_for(lambda: text_of(found["received"]).startswith("1")),
              f"Connect did not show 1: the field holds {text_of(found['received'])[:20]!r}")

        close_with_alt_f4(program)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        with open(stderr_path) as stderr:
            errors = stderr.read()
        check("CRITICAL" not in errors, "a critical warning on standard error")
        if failures:
            print("--- the program's standard error:\n" + errors)


main()
for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("ok: every control named, the received field labelled by its label, the port list "
          "described by its tooltip, COM1 chosen and connected through the actions, no warning")
sys.exit(1 if failures else 0)
