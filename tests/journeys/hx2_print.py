"""The HX2 configuration report printed from its preview, with the real pointer, through a print
server of the journey's own (cupsd with queues that write into files). A server without any
printer has Print say so and open the printer setup, where the PDF file is; a server without a
default printer has Print say that and open the setup; Print with the default queue puts the job
there with every page of the report; a printer chosen in the setup opened from the preview keeps
its jobs when another printer is added while the preview is open, and Print right after the
setup's OK is answered every time, the pointer left where it clicked. The setup refuses a page
range that runs backwards; a range chosen is shown again by the setup while the preview stands
and is gone with it. A portrait print of the landscape report is asked about first, and the
choice of portrait lasts until a print is handed over. A printer with Letter paper only is asked
about before it gets the A4 report. A queue that refuses jobs and a server that stops answering
are said in a message (read from the box; the server before the printer it keeps out of reach),
and the preview stays alive meanwhile: it draws itself again at a new size while it waits for
the stopped server, and Escape stops a wait without closing the preview. Once the chosen printer
is gone, the report still opens in a preview: a print says the printer is missing, and so does
the setup."""

import glob
import os
import re
import sys
import time

import harness as H
import programs as P
from print_server import PrintServer, kanterix_with_hx2, read_message, SERVER_WAIT


def journey(j):
    server = PrintServer(j)
    kanterix, report = kanterix_with_hx2(j)
    main = kanterix.window

    j.step("the report in its preview")
    preview = report.open()
    preview.shot("preview")

    # The report's pages, as the preview saves them: one metafile a page.
    report.press(report.save_button)
    P.answer_file_dialog(j, preview, os.path.join(j.home, "page.wmf"), exclude=[main])
    H.wait_file(os.path.join(j.home, "page001.wmf"), "the first page's metafile", bound=30)
    seen = {"count": 0, "since": time.monotonic()}

    def all_saved():
        # The pages are written one after the other: done when no more come for a second.
        count = len(glob.glob(os.path.join(j.home, "page[0-9][0-9][0-9].wmf")))
        if count != seen["count"]:
            seen.update(count=count, since=time.monotonic())
        return count if time.monotonic() - seen["since"] > 1 else None

    pages = H.wait_until(all_saved, "the report's pages to be saved", 30)
    H.check(pages >= 3, f"the report saved {pages} pages")

    j.step("no printer at all: Print says so and opens the setup with the PDF file")
    report.print()
    said = read_message(j, [preview, main], "no-printer")
    H.check(said == "There is no printer. To print into a PDF file, choose the PDF file in the "
            "printer setup.", f"Print on a server without printers says: {said!r}")
    dialog = j.wait_window("Print", exclude=[main, preview])
    dialog.wait_focus()
    H.wait_until(lambda: [n for n in dialog.texts() if n.text == "PDF file"],
                 "the setup to offer the PDF file")
    dialog.shot("setup-no-printer")
    j.key("Escape")
    dialog.wait_gone()

    server.add("KxDefault")
    server.add("KxChosen")
    H.check("no system default" in server.lpstat("-d"), "the server names a default printer")

    j.step("no default printer: Print says so and opens the setup")
    report.print()
    said = read_message(j, [preview, main], "no-default")
    H.check(said == "No default printer is set. Choose the printer in the printer setup.",
            f"Print without a default printer says: {said!r}")
    dialog = j.wait_window("Print", exclude=[main, preview])
    dialog.wait_focus()
    dialog.shot("setup-after-no-default")
    j.key("Escape")
    dialog.wait_gone()
    H.check(server.all_jobs() == [], "a job was made without a printer")

    j.step("the default queue takes every page")
    server.run("lpadmin", "-d", "KxDefault")
    H.check("KxDefault" in server.lpstat("-d"), "KxDefault did not become the default queue")
    report.print()
    job = server.wait_job("KxDefault", [])
    H.check(server.pages(job) == pages,
            f"{job} holds {server.pages(job)} pages, the report {pages}")

    # The printer chosen in the setup opened from the preview; another printer is added while
    # the preview is open, one that comes before the chosen one in the list.
    j.step("the chosen printer keeps its jobs when another is added")
    report.choose_printer("KxChosen", "setup-chosen")
    server.add("KxAdded")
    before = server.jobs()
    report.print()
    job = server.wait_job("KxChosen", before)
    H.check(server.pages(job) == pages,
            f"{job} holds {server.pages(job)} pages, the report {pages}")

    # Print clicked as soon as the setup is gone, the pointer left where it clicked: the click
    # is answered each time (the queue holds its jobs, so that each round is quick to see).
    server.run("cupsdisable", "KxChosen")
    for round in range(1, 7):
        j.step(f"Print right after the setup's OK, round {round}")
        report.confirm_setup()
        held = len(server.jobs("not-completed"))
        report.print()
        H.wait_until(lambda: len(server.jobs("not-completed")) > held,
                     "the job of a Print clicked right after the setup's OK", 20, interval=0.1)
        report.print_over()
    server.run("cancel", "-a", "KxChosen")
    server.run("cupsenable", "KxChosen")

    def choose_pages(dialog, first, last):
        P.click_text(j, dialog, "Pages", "radio button")
        for number in (first, last):
            j.key("Tab")
            j.key("Ctrl+a")
            j.type(str(number))

    j.step("a page range that runs backwards is refused in the setup")
    dialog = report.open_setup()
    choose_pages(dialog, pages, 1)
    dialog.shot("setup-backwards")
    j.key("Return")
    said = read_message(j, [preview, main, dialog], "backwards")
    H.check(said == f'The pages from {pages} to 1 run backwards. Enter the first page to print '
            'in "from" and the last in "to".', f"a backwards range is answered with: {said!r}")
    H.check(dialog.mapped(), "the setup closed on a backwards range")
    j.key("Escape")
    dialog.wait_gone()

    # Pages 2 to 3 chosen: the setup opened again shows them (its OK prints them again), and a
    # preview made afterwards prints every page.
    j.step("a page range belongs to the preview it was chosen in")
    dialog = report.open_setup()
    choose_pages(dialog, 2, 3)
    j.key("Return")
    dialog.wait_gone()
    for shown_again in (False, True):
        if shown_again:
            report.confirm_setup("setup-range-again")
        before = server.jobs()
        report.print()
        job = server.wait_job("KxChosen", before)
        chosen = "pages 2 to 3 chosen" + (" and the setup confirmed" if shown_again else "")
        H.check(server.pages(job) == 2, f"{chosen}: {job} holds {server.pages(job)} pages")
    j.key("Escape")
    preview.wait_gone()
    preview = report.open()
    before = server.jobs()
    report.print()
    job = server.wait_job("KxChosen", before)
    H.check(server.pages(job) == pages,
            f"the range of a preview closed printed with the next: {job} holds "
            f"{server.pages(job)} pages, the report {pages}")

    j.step("a portrait print of the landscape report is asked about first")
    dialog = report.open_setup()
    P.click_text(j, dialog, "Portrait", "radio button")
    dialog.shot("setup-portrait")
    j.key("Return")
    dialog.wait_gone()
    before = server.all_jobs()
    report.print()
    said = read_message(j, [preview, main], "too-wide", answer="Escape")
    too_wide = (r"The report is 2\d\d mm wide; the paper in portrait is 210 mm wide\. What lies "
                r"beyond the paper's right edge is not printed\.\n*Print all the same\?")
    H.check(re.fullmatch(too_wide, said),
            f"a portrait print of the landscape report is met with: {said!r}")
    time.sleep(1)
    H.check(server.all_jobs() == before, "the report was printed after No")

    # Portrait lasts until a print is handed over: a print the queue refused does not use it
    # up, and the setup still shows it.
    j.step("portrait lasts until a print is handed over")
    server.run("cupsreject", "-r", "closed by the journey", "KxChosen")
    report.print()
    said = read_message(j, [preview, main], "too-wide-refused")
    H.check(re.fullmatch(too_wide, said), f"the portrait print asked: {said!r}")
    said = read_message(j, [preview, main], "refused-portrait")
    H.check(said.startswith('"KxChosen" did not take the document: '),
            f"the refused portrait print says: {said!r}")
    server.run("cupsaccept", "KxChosen")
    for setup_first in (True, False):
        if setup_first:
            report.confirm_setup("setup-portrait-kept")
        before = server.jobs()
        report.print()
        said = read_message(j, [preview, main], "too-wide-again")
        H.check(re.fullmatch(too_wide, said), f"portrait was not kept for the next print: {said!r}")
        job = server.wait_job("KxChosen", before)
        H.check(server.page_size(job) == "595 x 842",
                f"the portrait print came out {server.page_size(job)}")
        if setup_first:
            # Handed over: the next print is the report's own landscape again, unless chosen.
            dialog = report.open_setup()
            P.click_text(j, dialog, "Portrait", "radio button")
            j.key("Return")
            dialog.wait_gone()
    before = server.jobs()
    report.print()
    job = server.wait_job("KxChosen", before)
    H.check(server.page_size(job) == "842 x 595",
            f"after the portrait print the next came out {server.page_size(job)}")

    j.step("a printer with Letter paper only is asked about before the A4 report")
    server.add("KxLetter", server.letter_only_driver())
    report.choose_printer("KxLetter")
    before = server.all_jobs()
    report.print()
    said = read_message(j, [preview, main], "no-a4", answer="Escape")
    H.check(said == 'The printer "KxLetter" has no paper of the report\'s size (A4 210 x 297 mm). '
            "It prints on its own paper (Letter 8 1/2 x 11 in): what lies beyond that paper's "
            "edges is not printed.\n\nPrint all the same?",
            f"a Letter printer given the A4 report asks: {said!r}")
    time.sleep(1)
    H.check(server.all_jobs() == before, "the report was printed after No")
    report.print()
    read_message(j, [preview, main], "no-a4-yes", answer="Return")
    job = server.wait_job("KxLetter", before)
    H.check(server.page_size(job) == "792 x 612",
            f"the Letter printer got pages of {server.page_size(job)}")
    report.choose_printer("KxChosen")

    j.step("a queue that refuses jobs is said")
    server.run("cupsreject", "-r", "closed by the journey", "KxChosen")
    before = server.all_jobs()
    report.print()
    said = read_message(j, [preview, main], "refused")
    # The server's reason comes in the desktop's language ("not accepting jobs", "akzeptiert
    # keine Druckaufträge"); either names the queue again.
    prefix = '"KxChosen" did not take the document: '
    H.check(prefix in said and "KxChosen" in said[said.find(prefix) + len(prefix):],
            f"the message for a queue that refuses jobs reads: {said!r}")
    H.check(server.all_jobs() == before, "a job was made on a queue that refuses jobs")
    server.run("cupsaccept", "KxChosen")

    j.step("Escape stops a wait for the server and leaves the preview open")
    report.print_and_stop_the_wait(server, "waiting")

    # The server stops answering: the preview goes on drawing itself (at a new size) while the
    # print waits for it, and then the user is told, the server first.
    j.step("a server that stops answering is said, the preview alive meanwhile")
    server.freeze()
    try:
        pressed = time.monotonic()
        report.print()
        x, y, width, height = preview.geometry()
        preview.xwin.configure(width=width + 160)
        j.display.sync()

        # The server's wait is longer than this bound: a preview that draws itself within it
        # did so while the print waited.
        def redrawn():
            shot = preview.shot()
            if shot.size[0] != width + 160:
                return None
            strip = shot.crop((width + 40, 60, width + 150, 120)).convert("L")
            return shot if max(strip.getdata()) > 60 else None

        grown = H.wait_until(redrawn, "the preview to draw itself at its new size while the "
                             "print waits for the stopped server", SERVER_WAIT - 2, stretch=False)
        j.keep(grown, "redrawn-while-waiting")
        said = read_message(j, [preview, main], "server-stopped",
                            bound=SERVER_WAIT + H.STEP_BOUND)
        took = time.monotonic() - pressed
        # The wait said is the wait there was: less than the server's time when a listing
        # begun before (the stopped wait above) was joined, never more than it took. The
        # printer chosen comes after: no printer can be reached.
        waited = re.fullmatch(r'The print server does not answer \(waited (\d+) s\)\. The printer '
                              r'"KxChosen" cannot be used until the print server answers\.', said)
        H.check(waited and 1 <= int(waited[1]) <= min(SERVER_WAIT, took) + 0.5,
                f"the message for a stopped print server, {took:.1f} s after Print, reads: "
                f"{said!r}")
    finally:
        server.thaw()
    H.check(preview.mapped(), "the preview is gone")

    j.step("the chosen printer gone: the report still opens, and Print and the setup say so")
    j.key("Escape")
    preview.wait_gone()
    server.run("lpadmin", "-x", "KxChosen")
    H.check("KxChosen" not in server.lpstat("-p"), "KxChosen was not removed")
    preview = report.open()
    preview.shot("preview-printer-gone")
    before = server.all_jobs()
    report.print()
    said = read_message(j, [preview, main], "printer-gone")
    H.check(said == 'The printer "KxChosen" is not available. Choose another one in the printer '
            'setup.', f"Print with the chosen printer gone says: {said!r}")
    H.check(server.all_jobs() == before,
            "the report was printed elsewhere than on the printer chosen")
    dialog = report.open_setup()
    notice = H.wait_until(lambda: [t for t in dialog.labels() if "KxChosen" in t],
                          "the setup to say that the chosen printer is gone")
    dialog.shot("setup-printer-gone")
    H.check(notice == ['The printer "KxChosen" chosen before is not available. Another printer '
                       'is shown.'], f"the setup says: {notice!r}")
    j.key("Escape")
    dialog.wait_gone()


if __name__ == "__main__":
    sys.exit(H.main("hx2_print", journey))
