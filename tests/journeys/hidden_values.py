"""A password field, the code column of the class library's table and that of the grid library's,
each masked, in a program that makes crash reports (the fault demonstration's window of codes),
on the journey's desktop and on a Chinese one. The way-out table (hidden.py) is filled at the
user's pace, with a screen reader listening on the accessibility bus from the start: a code
typed ahead into each editor (clicked and typed at once), a seventh digit refused; the code copied
(Ctrl+A, Ctrl+C) and dragged out of its editor; the tables' rows moved with their editors open
(Down, a click on another row). Then the program is made to crash (a SIGSEGV from outside) with
one editor holding a typed code (another one each time): its report's text and the screenshot
it took are read, and the program's output."""

import os
import signal
import sys

from PIL import Image

import harness as H
import hidden

# Six digits: a crash report is full of numbers, and a code is looked for there as a number of
# its own.
CODES = ["246813", "135792"]  # the tables' first two rows
TYPED = {"password field": "864209", "class library table": "975318",
         "grid library table": "319753"}
MOVED = "531986"  # typed into the second row before the crash
REFUSED = {"password field": "6", "class library table": "0", "grid library table": "4"}
DESKTOPS = [None, "zh_CN.UTF-8"]


class Demo:
    """The fault demonstration's window of codes: where its editors lie."""

    def __init__(self, j, name, out):
        os.makedirs(out)
        j.extra_env.update({"KX_FAULTDEMO_OUTPUT": out, "KX_FAULTDEMO_DIALOG": "0",
                            "KX_FAULTDEMO_SEND": "3", "KX_FAULTDEMO_CODES": ",".join(CODES)})
        self.out = out
        self.process = j.start(name, [j.built("tests/faultdemo/kx_faultdemo_hidden"), "hidden"],
                               stdout_pipe=True)
        for key in ("KX_FAULTDEMO_OUTPUT", "KX_FAULTDEMO_DIALOG", "KX_FAULTDEMO_SEND",
                    "KX_FAULTDEMO_CODES"):
            del j.extra_env[key]
        self.window = j.wait_window("Codes", H.START_BOUND, process=self.process)
        self.boxes = {}
        while True:
            line = self.process.wait_line(r"shown|(\S+) (\d+) (-?\d+) (-?\d+) (\d+) (\d+)",
                                          "where the editors lie")
            if line.group(0) == "shown":
                break
            what, index, x, y, w, h = line.groups()
            self.boxes[what, int(index)] = (int(x), int(y), int(x) + int(w) - 1,
                                            int(y) + int(h) - 1)
        self.window.wait_drawn()
        self.window.click(3, 3)
        self.window.wait_focus()

    def code_cells(self):
        """(code box, box of letters in its row) of every code the window paints."""
        cells = [(self.boxes["field", 0], self.boxes["label", 0])]
        for row in range(2):
            cells += [(self.boxes["table", row], self.boxes["table-user", row]),
                      (self.boxes["grid", row], self.boxes["grid-user", row])]
        return cells

    def crash(self, j, name):
        """A SIGSEGV from outside: the report is written, its screenshot kept, the program
        ends."""
        w, h = j.screen_size
        j.move(w - 5, h - 5)  # the pointer off the window (the screenshot draws it)
        os.kill(self.process.pid, signal.SIGSEGV)
        self.process.wait_exit(H.START_BOUND, f"{name} after its crash")
        log = os.path.join(self.out, "kx_faultdemo_hidden.mhf")
        shot = os.path.join(self.out, "Screenshot.png")
        H.wait_file(log, "the crash report")
        H.wait_file(shot, "the crash report's screenshot")
        with open(log, "rb") as f:
            report = f.read().decode("latin-1")
        H.check("Control Text" in report, "the crash report names no control")
        return log, Image.open(shot).convert("RGB")


# Each editor: where it lies (the box of its code, of the user's name of another row), and
# whether a refused digit brings up a hint (the grid library's editor refuses it unsaid).
EDITORS = {"password field": ("field", None, True),
           "class library table": ("table", "table-user", True),
           "grid library table": ("grid", "grid-user", False)}


def road(j, table, demo, editor, desktop, kept):
    """A code typed ahead into the editor (clicked and typed at once), a seventh digit refused,
    the code copied and dragged out of it; in a table, the rows moved with the editor open."""
    box, other_row, hinted = EDITORS[editor]
    row = f"{editor} ({desktop})"
    j.step(f"a code typed ahead into the {editor} on {desktop}, a seventh digit refused")
    popups = j.popups()
    j.click(*H.centre(demo.boxes[box, 0]))
    # A click on the grid library's current cell may open its editor on the stored code.
    j.key("Ctrl+a")
    j.type(TYPED[editor] + REFUSED[editor])
    table.know(TYPED[editor])
    if hinted:
        table.hint(row, desktop, popups, "a seventh digit refused")
    else:
        table.none_made(row, "hint", "none shown")
    table.bus(row, "the code typed", settle="TextChanged", masks_heard=True)
    table.tree(row, demo.window, "the code typed")
    j.key("Ctrl+a")
    j.key("Ctrl+c")
    table.clipboard(row, "Ctrl+C in the editor", kept)
    table.drag(row, demo.boxes[box, 0], "a drag out of the editor")
    if other_row:
        j.step(f"the {editor}'s rows moved with its editor open")
        j.key("Down")
        j.click(*H.centre(demo.boxes[other_row, 2]))
        table.bus(row, "the rows moved with the editor open")
        table.tree(row, demo.window, "the rows moved")
    return row


def reported(table, demo, rows, log, shot, desktop):
    # The look at the screenshot tells letters in clear: the users' names.
    names = demo.boxes["table-user", 0]
    H.check(hidden.in_clear(shot, names, names), f"the crash report's screenshot on {desktop} "
            f"shows no name where the first user's lies: it shows no window")
    for row in rows:
        table.files(row, "crash report", [log], "the crash report's text", alone=True)
        table.screenshot(row, shot, demo.code_cells(), "the crash report's screenshot")
        table.files(row, "logs", [demo.process.log_path], "the program's output")
        table.note(row, "logs", table.said(demo.process.output_lines()), "its standard output")
    shot.save(os.path.join(demo.out, f"screenshot-{desktop}.png"))


def journey(j):
    table = hidden.Table(j, CODES)
    for lang in DESKTOPS:
        if lang:
            j.extra_env["LANG"] = lang
        desktop = (lang or "own").split("_")[0].split(".")[0]
        j.step("the window of codes on " + (lang or "the journey's desktop"))
        demo = Demo(j, f"faultdemo-{desktop}", os.path.join(j.out_dir, f"report-{desktop}"))
        # What the clipboard holds before a copy out of an editor: a user's name, copied from
        # the class library's table.
        j.click(*H.centre(demo.boxes["table-user", 1]))
        j.key("Ctrl+c")
        H.wait_until(lambda: j.selection_text() == "Beat", "the user's name on the clipboard")
        rows = [road(j, table, demo, editor, desktop, "Beat")
                for editor in ("password field", "grid library table", "class library table")]
        # The crash comes with an editor open and holding a code: the class library table's
        # here, the grid library's on the second desktop.
        j.step(f"a crash with a code in an editor on {desktop}")
        box = demo.boxes["table" if not lang else "grid", 1]
        j.click(*H.centre(box))
        j.key("Ctrl+a")
        j.type(MOVED)
        table.know(MOVED)
        table.bus(rows[2] if not lang else rows[1], "a code typed before the crash",
                  settle="TextChanged", masks_heard=True)
        demo.window.shot(f"before-the-crash-{desktop}")
        log, shot = demo.crash(j, f"the window of codes on {desktop}")
        reported(table, demo, rows, log, shot, desktop)
    # The password field's own crash: the field holding a code has the keyboard.
    j.extra_env.pop("LANG", None)
    j.step("a crash with a PIN typed into the password field")
    demo = Demo(j, "faultdemo-field", os.path.join(j.out_dir, "report-field"))
    j.click(*H.centre(demo.boxes["field", 0]))
    j.type(TYPED["password field"])
    table.bus("password field (own)", "a PIN typed before the crash", settle="TextChanged",
              masks_heard=True)
    log, shot = demo.crash(j, "the window of codes")
    reported(table, demo, ["password field (own)"], log, shot, "field")
    table.report()


if __name__ == "__main__":
    sys.exit(H.main("hidden_values", journey))
