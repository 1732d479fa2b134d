"""The report preview's Save as a user on a German desktop meets it: a name with umlauts in a
folder with an umlaut ("Büro Zürich/Prüfung Zürich.pdf") is written under exactly that name; a name
typed without its extension is asked about under the name the preview writes ("Bericht" while
"Bericht.PDF" exists: No keeps the file, Yes replaces it); on a full disk the box names the file
and says why, and the PDF written before keeps every byte."""

import os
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
    with D.FullDisk(j, size="4m") as disk:
        kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                                  shipped=("Language", "DefaultConfig")))
        main = kanterix.window
        preview, save = open_preview(j, kanterix)

        def save_as(path):
            preview.click(*save)
            P.answer_file_dialog(j, preview, path, exclude=[main])

        def question(answer, name):
            box = P.read_message(j, preview, title="Save report")
            box.shot(name)
            said = box.said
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

        j.step("saved again on the full disk")
        before = file_bytes(pdf)
        disk.fill()
        save_as(pdf)
        question("Alt+y", "replace-on-full-disk")
        P.save_refused(j, preview, "full-disk", pdf, before, "No space left on device",
                       title="Save report")
        H.check(file_bytes(pdf) == before, "the PDF changed on the full disk")
        H.check(disk.names() == ["Bericht.PDF", "Prüfung Zürich.pdf"],
                f"files left on the full disk: {disk.names()}")
        kanterix.process.end()


if __name__ == "__main__":
    sys.exit(H.main("report_save_names", journey))
