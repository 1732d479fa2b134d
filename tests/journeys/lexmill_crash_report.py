"""Lexmill meets a crash: a segmentation fault raised from outside brings up the report dialog;
its OK ends the program, and the log beside it holds the crash with Lexmill's own frames named
by routine, source file and line."""

import os
import re
import signal
import sys

import harness as H
import programs as P


def journey(j):
    lexmill = j.program_folder(j.built("lexmill/Lexmill"))
    program = j.start("Lexmill", [lexmill])
    main = j.wait_window("Lexmill", H.START_BOUND, process=program)
    main.wait_drawn().shot("started")

    os.kill(program.pid, signal.SIGSEGV)
    dialog = j.wait_window("Error occurred", H.START_BOUND, exclude=[main])
    # A message painted above its buttons (the dialog paints it: no accessible text), read once
    # it shows, as a person reads it (on a busy machine a window is mapped before it is painted);
    # the buttons read by their texts: OK ends the program.
    rows = []

    def message_shown():
        rows[:] = dialog.text_rows()
        return len(rows) >= 3

    H.wait_until(message_shown, "the report dialog to show a message over its buttons")
    dialog.shot("report-dialog")
    buttons = [n.text for n in dialog.texts() if n.role == "push button"]
    H.check("OK" in buttons, f"the report dialog's buttons are {buttons}")
    P.click_text(j, dialog, "OK", role="push button")
    program.wait_exit(H.STEP_BOUND, "Lexmill after OK in the report dialog")
    H.check(not program.session(), "the crash reporter still runs after OK")

    log_path = os.path.join(os.path.dirname(lexmill), "Lexmill.mhf")
    H.check(os.path.exists(log_path), f"no log at {log_path} after the crash")
    with open(log_path, encoding="latin-1") as f:
        log = f.read()
    with open(os.path.join(j.artefacts, "Lexmill.mhf"), "w", encoding="latin-1") as f:
        f.write(log)
    H.check("Call Stack Information:" in log, "the log holds no call stack")
    # The failing thread's rows: |address|module|unit|class|routine|line|
    stack = log.split("Call Stack Information:", 1)[1].split("Running Thread:", 1)[0]
    own = [cells for cells in (
        [c.strip() for c in line.strip().strip("|").split("|")] for line in stack.splitlines())
        if len(cells) == 6 and cells[1] == "Lexmill"]
    H.check(own, "the failing thread has no frame in Lexmill:\n" + stack)
    # Below main only the C run time's start stands, which no symbol names: it is shown by its
    # offset in the program.
    mains = [i for i, c in enumerate(own) if c[2].endswith("lexmill/main.cpp") and c[4] == "main"]
    H.check(mains, "the frames do not reach Lexmill's main:\n" + stack)
    above = own[:mains[-1] + 1]
    named = [c for c in above if c[2].endswith(".cpp") and c[4] and re.match(r"\d+", c[5])]
    H.check(named == above, "frames of Lexmill without routine, file or line:\n" +
            "\n".join("|".join(c) for c in above if c not in named))
    below = own[mains[-1] + 1:]
    H.check(all(re.fullmatch(r"\+0x[0-9A-F]+", c[4]) for c in below),
            "frames of Lexmill below main:\n" + "\n".join("|".join(c) for c in below))


if __name__ == "__main__":
    sys.exit(H.main("lexmill_crash_report", journey))
