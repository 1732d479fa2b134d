"""The HX2 report printed at the user's pace, through a print server of the journey's own: the
preview closed by its window's close button right after Print (the server answering, or
stopped) closes once the print is handed over, and the report opens again; a printer typed into
the setup with Enter and Escape right behind it is the printer the next Print goes to; a setup
left open longer than the printer list's age (the program's clock put forward, as if a person
had waited) still answers the Print clicked right after its OK. Without a printer chosen, Cancel
on the wait for the server ends the whole print, which is said, and a server left to time out is
said with the time the user waited; Escape typed the instant the wait's window maps stops
the print, round after round. Enter and Escape typed back to back on "Print all the same?"
print what was agreed to, and Enter typed during a wait for the server does not stop it. The time from Print to the job in the server's spool is measured beside lp
handing the same document over."""

import os
import re
import statistics
import sys
import time

import harness as H
import programs as P
from print_server import PrintServer, kanterix_with_hx2, read_message, PROGRESS, SERVER_WAIT


def journey(j):
    server = PrintServer(j)
    server.add("KxDefault")
    server.add("KxOther")
    server.run("lpadmin", "-d", "KxDefault")
    # The program's clocks, put forward by the seconds this file holds.
    ahead = os.path.join(j.home, "clock-ahead")
    j.extra_env.update({"LD_PRELOAD": j.preload("tests/journeys/libkx_journey_clock.so"),
                        "KX_CLOCK_AHEAD": ahead})
    kanterix, report = kanterix_with_hx2(j)
    main = kanterix.window
    preview = report.open()

    def alive(what):
        H.check(kanterix.process.running(), f"Kanterix ended {what}")

    def held():
        return len(server.jobs("not-completed"))

    # Print and lp of the same document, round by round, with the queue holding its jobs: from
    # the click (or lp's start) to the job in the server's list.
    j.step("the time from Print to the spool, beside lp")
    server.run("cupsdisable", "KxDefault")
    printed, handed = [], []
    for _ in range(5):
        before = held()
        clicked = time.monotonic()
        report.print()
        H.wait_until(lambda: held() > before, "the job of a Print", 20, interval=0.01)
        printed.append(time.monotonic() - clicked)
        report.print_over()
    document = server.document(server.jobs("not-completed")[0])
    for _ in range(5):
        before = held()
        started = time.monotonic()
        server.run("lp", "-d", "KxDefault", document)
        H.wait_until(lambda: held() > before, "the job lp handed over", 20, interval=0.01)
        handed.append(time.monotonic() - started)
    print(f"  Print to the spool: median {statistics.median(printed):.2f} s "
          f"({', '.join(f'{t:.2f}' for t in printed)}); lp of the same PDF: median "
          f"{statistics.median(handed):.2f} s ({', '.join(f'{t:.2f}' for t in handed)})",
          flush=True)
    server.run("cancel", "-a", "KxDefault")
    server.run("cupsenable", "KxDefault")

    # No printer chosen: the print lists the printers once, and the user who stops waiting for
    # them has stopped the print.
    j.step("Cancel on the wait for the server ends the whole print")
    report.print_and_stop_the_wait(server)

    # Escape typed the instant the wait's window maps, before the program has given it the
    # keyboard: the window system hands it to the preview. It stops the wait every time.
    for round in range(1, 21):
        j.step(f"Escape typed the instant the wait's window maps, round {round}")
        H.wait_until(lambda: "KxDefault" in server.lpstat("-p"), "the server to answer again")
        report.print_and_escape_as_the_wait_maps(server, "escape-as-mapped" if round == 1 else None)

    j.step("a server left to time out is said with the time the user waited")
    H.wait_until(lambda: "KxDefault" in server.lpstat("-p"), "the server to answer again")
    server.freeze()
    try:
        pressed = time.monotonic()
        hindrance = H.Hindrance()
        report.print()
        said = read_message(j, [preview, main], "timed-out", bound=2 * SERVER_WAIT + H.STEP_BOUND)
        took = time.monotonic() - pressed
        # What a busy machine added: the time the programs waited for a processor.
        hindered = hindrance.seconds()
    finally:
        server.thaw()
    waited = re.fullmatch(r"The print server does not answer \(waited (\d+) s\)\.", said)
    H.check(waited and took - 2 - hindered <= int(waited[1]) <= took + 0.5 and
            took - hindered < SERVER_WAIT + 3,
            f"{took:.1f} s after Print ({hindered:.1f} s of it waiting for a processor) the "
            f"message says: {said!r}")

    # "Print all the same?" (a portrait print of the landscape report) answered with Enter and
    # Escape typed right behind it: the answer stands and the print goes, round after round,
    # the Escape reaching the preview once the box has gone (it may close the preview once the
    # print is handed over).
    H.wait_until(lambda: "KxDefault" in server.lpstat("-p"), "the server to answer again")
    rounds = 6
    closed_by_escape = 0
    for round in range(1, rounds + 1):
        j.step(f"Enter and Escape typed back to back on 'Print all the same?', round {round}")
        dialog = report.open_setup()
        P.click_text(j, dialog, "Portrait", "radio button")
        j.key("Return")
        dialog.wait_gone()
        before = server.jobs()
        report.print()
        box = j.wait_window(PROGRESS, exclude=[main, preview])
        box.wait_focus()
        H.wait_until(lambda: "Print all the same?" in (box.message() or ""),
                     "the question about the report's width")
        j.key("Return")
        j.key("Escape")
        box.wait_gone()
        server.wait_job("KxDefault", before)
        report.print_over()
        alive("when Escape followed the Enter that answered the question")
        if not j.stays_mapped(preview, 1):
            closed_by_escape += 1
            preview = report.open()
    print(f"  printed in {rounds} of {rounds} rounds; the preview closed by the Escape typed "
          f"ahead in {closed_by_escape}", flush=True)

    # Enter typed while the wait's window shows (a person confirming out of habit) is not the
    # Cancel: the wait goes on, and the print goes once the server answers.
    j.step("Enter typed during a wait for the server does not stop it")
    before = server.jobs()
    server.freeze()
    try:
        report.print()
        progress = j.wait_window("Print server", SERVER_WAIT, exclude=[main, preview])
        progress.wait_focus()
        j.key("Return")
        H.check(j.stays_mapped(progress, 1), "Enter stopped the wait for the server")
    finally:
        server.thaw()
    server.wait_job("KxDefault", before)
    report.print_over()

    # A keyboard user types ahead: a printer's name and Enter on the setup, then Escape for the
    # preview. The window system gives Escape to the window that had the keyboard when it was
    # typed: the setup still closing drops it (its answer is given), or the preview takes it and
    # closes once the choice is taken. The printer typed prints either way.
    closed_by_escape = 0
    for round, typed in enumerate(("KxOther", "KxDefault", "KxOther"), 1):
        j.step(f"{typed}, Enter and Escape typed back to back on the setup, round {round}")
        report.choose_printer(typed, then=["Escape"])
        if not j.stays_mapped(preview, 1):
            closed_by_escape += 1
        else:
            alive("when Escape followed the setup's OK")
            report.press(report.close_button)
        preview.wait_gone()
        alive("when Escape followed the setup's OK")
        preview = report.open()
        before = server.jobs()
        report.print()
        server.wait_job(typed, before)
        report.print_over()
    print(f"  the preview closed by the Escape typed ahead in {closed_by_escape} of 3 rounds",
          flush=True)

    j.step("the preview closed by its window's close right after Print")
    H.wait_until(lambda: "KxOther" in server.lpstat("-p"), "the server to answer again")
    before = server.jobs()
    report.print()
    preview.ask_to_close()
    server.wait_job("KxOther", before)
    preview.wait_gone(H.STEP_BOUND)
    alive("when its preview was closed during a print")
    preview = report.open()

    j.step("the preview closed while Print waits for a stopped server, and Print again")
    before = server.jobs()
    server.freeze()
    try:
        report.print()
        preview.ask_to_close()
        report.print()
        progress = j.wait_window("Print server", SERVER_WAIT, exclude=[main, preview])
        H.wait_until(progress.text_rows, "the wait's window to show its text")
        j.keep(j.screenshot(), "closed-while-waiting")
        H.check(preview.mapped(), "the preview closed under the print")
    finally:
        server.thaw()
    server.wait_job("KxOther", before)
    preview.wait_gone(H.STEP_BOUND)
    alive("when its preview was closed while the print waited")
    H.check(len(server.jobs()) == len(before) + 1, "the second Print made a job as well")
    preview = report.open()

    # The setup stands open longer than the printer list's age (a minute): the program's clock
    # is put forward while it waits, as if the person had read it that long.
    server.run("cupsdisable", "KxOther")
    for round in range(1, 7):
        j.step(f"Print right after the OK of a setup left open past the list's age, round {round}")
        dialog = report.open_setup()
        with open(ahead, "w") as f:
            f.write(str(61 * round))
        time.sleep(0.5)  # the program reads its clock again
        j.key("Return")
        dialog.wait_gone()
        count = held()
        report.print()
        H.wait_until(lambda: held() > count,
                     "the job of a Print clicked right after the OK of a setup left open", 20,
                     interval=0.1)
        report.print_over()
    server.run("cancel", "-a", "KxOther")
    server.run("cupsenable", "KxOther")
    alive("at the end")


if __name__ == "__main__":
    sys.exit(H.main("hx2_print_pace", journey))
