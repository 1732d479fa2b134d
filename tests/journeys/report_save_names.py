"""The report preview's Save as a user on a German desktop meets it: a name with umlauts in a
folder with an umlaut ("Büro Zürich/Prüfung Zürich.pdf") is written under exactly that name; a name
typed without its extension is asked about under the name the preview writes ("Bericht" while
"Bericht.PDF" exists: No keeps the file, Yes replaces it); names with points ("Bericht 15.12.2026",
"Stand v1.2") and an ending of a format the preview does not offer ("Prüfbericht Süd.htm", whose
file is there) keep their points and get the PDF's extension; page files ("Seiten.wmf" while
Seiten001.wmf and Seiten099.wmf are there) are asked about as the files written, in one question
naming those there (No keeps them, Yes replaces them, a page the report has not is left alone); on
a full disk the box names the file and says why, and the PDF written before keeps every byte."""

import os
import re
import sys

import disks as D
import harness as H
import panels as PN
import programs as P


def open_preview(j, kanterix):
    main = kanterix.window
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[.*\]")
    path = PN.make_tcfg(j, "hx2", PN.hx2_panel(), os.path.join(j.home, "Büro Süd.tcfg"))
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    P.click_text(j, main, "System Options", role="tree item")
    P.click_text(j, main, "Report", role="push button")
    preview = j.wait_window("Report Preview.*", H.START_BOUND, exclude=[main])

    def idle_toolbar():
        # While the report is made its Cancel button shows a red cross (and Save is greyed).
        bar = preview.wait_drawn().shot().crop((0, 4, preview.geometry()[2], 24))
        if H.color_box(bar, (220, 30, 30), tolerance=60):
            return None
        icons = H.dark_runs(bar, (0, 0, bar.size[0], bar.size[1]), gap=3)
        return icons if len(icons) >= 10 else None

    icons = H.wait_until(idle_toolbar, "the report to be made (the preview's Cancel greyed)",
                         H.START_BOUND)
    save = ((icons[-2][0] + icons[-2][1]) // 2, 14)  # Save, left of Close
    return preview, save


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def journey(j):
    # Room for a few PDFs of the report, which embed their fonts.
    with D.FullDisk(j, size="8m") as disk:
        kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                                  shipped=("Language", "DefaultConfig")))
        main = kanterix.window
        preview, save = open_preview(j, kanterix)

        def save_as(path):
            preview.click(*save)
            P.answer_file_dialog(j, preview, path, exclude=[main])

        def question(answer, name, says=None):
            box = P.read_message(j, preview, title="Save report")
            box.shot(name)
            said = box.said
            # A box that says anything else is not answered: its words name the fault.
            H.check(says is None or said == says, f"where the preview asks '{says}' it says '{said}'")
            j.key(answer)
            box.wait_gone()
            return said

        j.step("saved as PDF under a name with umlauts, in a folder with an umlaut")
        pdf = disk.file("Prüfung Zürich.pdf")
        save_as(pdf)
        H.wait_file(pdf, "the PDF under its own name", bound=30)
        H.check(disk.names() == ["Prüfung Zürich.pdf"],
                f"the folder holds {disk.names()}, not the PDF under the name typed")
        text = H.read_whole(pdf, "the PDF", lambda path: H.run_tool(
            ["pdftotext", path, "-"], "reading the PDF").decode())
        H.check("gprs.swisscom.ch" in text, "the PDF does not hold the report")

        j.step("a name typed without its extension, the file with it there")
        kept = disk.file("Bericht.PDF")
        with open(kept, "wb") as f:
            f.write(b"the report of last week")
        save_as(disk.file("Bericht"))
        said = question("Alt+n", "replace-bericht-no")
        H.check(said == '"Bericht.PDF" exists already. Do you want to replace it?',
                f"before writing Bericht.PDF the preview says '{said}'")
        H.check(file_bytes(kept) == b"the report of last week", "No replaced Bericht.PDF")
        save_as(disk.file("Bericht"))
        question("Alt+y", "replace-bericht-yes")
        H.wait_until(lambda: file_bytes(kept).startswith(b"%PDF"), "Yes to replace Bericht.PDF")

        j.step("names with points, and an ending of a format the preview does not offer")
        htm = disk.file("Prüfbericht Süd.htm")
        with open(htm, "wb") as f:
            f.write(b"<html>the user's own page</html>")
        for name in ("Bericht 15.12.2026", "Stand v1.2", "Prüfbericht Süd.htm"):
            save_as(disk.file(name))
            written = disk.file(name + ".PDF")
            H.wait_file(written, f"{name}.PDF, the name typed with the PDF's extension", bound=30)
            H.wait_until(lambda: file_bytes(written).startswith(b"%PDF"),
                         f"{name}.PDF to hold a PDF")
        H.check(file_bytes(htm) == b"<html>the user's own page</html>",
                "the user's Prüfbericht Süd.htm changed")

        j.step("page files: the question names those that are there")
        pages = int(re.search(rb"Pages:\s+(\d+)",
                              H.run_tool(["pdfinfo", pdf], "counting the report's pages")).group(1))
        first, beyond = disk.file("Seiten001.wmf"), disk.file("Seiten099.wmf")
        H.check(pages < 99, f"the report has {pages} pages")
        for path in (first, beyond):
            with open(path, "wb") as f:
                f.write(b"the user's own page file")
        asked = '"Seiten001.wmf" exists already. Do you want to replace it?'
        save_as(disk.file("Seiten.wmf"))
        question("Alt+n", "replace-page-files-no", says=asked)
        H.check(file_bytes(first) == b"the user's own page file", "No replaced Seiten001.wmf")
        H.check(not os.path.exists(disk.file("Seiten002.wmf")), "No still wrote Seiten002.wmf")
        save_as(disk.file("Seiten.wmf"))
        question("Alt+y", "replace-page-files-yes", says=asked)
        last = disk.file(f"Seiten{pages:03d}.wmf")
        H.wait_file(last, f"the report's last page file Seiten{pages:03d}.wmf", bound=30)
        H.wait_until(lambda: file_bytes(first)[:4] == b"\xD7\xCD\xC6\x9A",
                     "Yes to replace Seiten001.wmf by the report's first page")
        H.check(file_bytes(beyond) == b"the user's own page file", "Seiten099.wmf changed")
        H.check(not os.path.exists(disk.file("Seiten.wmf")), "a file Seiten.wmf was written")

        j.step("saved again on the full disk")
        before = file_bytes(pdf)
        disk.fill()
        save_as(pdf)
        question("Alt+y", "replace-on-full-disk")
        P.save_refused(j, preview, "full-disk", pdf, before, "No space left on device",
                       title="Save report")
        H.check(file_bytes(pdf) == before, "the PDF changed on the full disk")
        kept = ["Bericht 15.12.2026.PDF", "Bericht.PDF", "Prüfbericht Süd.htm",
                "Prüfbericht Süd.htm.PDF", "Prüfung Zürich.pdf"] + \
            [f"Seiten{n:03d}.wmf" for n in range(1, pages + 1)] + \
            ["Seiten099.wmf", "Stand v1.2.PDF"]
        H.check(disk.names() == sorted(kept), f"files left on the full disk: {disk.names()}")
        kanterix.process.end()


if __name__ == "__main__":
    sys.exit(H.main("report_save_names", journey))
