"""A program that carries the exception library mails its own report: the fault demonstration
throws in a slot, its dialog (the classic one, then the detailed one) is answered with the
keyboard, the report goes to a mail server on loopback, and the box that tells the outcome comes
up on the screen, drawn, and is answered with the pointer. The program then goes on and ends by
itself; the server holds one message for each report, whose archive carries the report and the
screenshot; the temporary folder holds nothing of the send."""

import email
import io
import os
import sys
import zipfile

import harness as H

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SINK = os.path.join(SOURCE, "faultlog", "core", "tests", "smtp_peer.py")


def hues(image, box):
    """Pixels of a part of the picture that are clearly blue, and those clearly red."""
    blue = red = 0
    for r, g, b in image.crop(box).convert("RGB").getdata():
        if b > r + 60 and b > g + 20:
            blue += 1
        elif r > b + 60 and r > g + 60:
            red += 1
    return blue, red


def answer_outcome_box(j, program, style):
    box = j.wait_window(r"Information\.", H.START_BOUND, process=program)
    box.wait_drawn()
    image = box.shot(f"outcome-style-{style}")
    _, _, width, height = box.geometry()
    # Its message and, below it, the row of its button.
    rows = box.text_rows()
    H.check(len(rows) >= 2, f"the outcome box shows no message and button (rows: {rows})")
    said = H.wait_until(box.message, "the outcome box to say something")
    H.check(said == "The message was sent successfully.",
            f"the outcome box says '{said}' where 'The message was sent successfully.' belongs")
    # The information sign of a send that went, not the error sign of one that failed.
    blue, red = hues(image, (0, 0, width // 4, rows[-1][0]))
    H.check(blue > 20 and red < blue // 4,
            f"the outcome box shows no information sign (blue {blue}, red {red} pixels)")
    top, bottom = rows[-1]
    runs = H.dark_runs(image, (width // 2, top, width - 2, bottom + 1))
    H.check(runs, "the outcome box's button row holds no label")
    left, right = runs[-1]
    box.click((left + right) // 2, (top + bottom) // 2)
    box.wait_gone()


def report_and_mail(j, demo, port, inbox, style):
    out = os.path.join(j.home, f"out-{style}")
    os.makedirs(out)
    program = j.start(f"kx_faultdemo-{style}", [
        "/usr/bin/env", f"KX_FAULTDEMO_DIALOG={style}", f"KX_FAULTDEMO_SMTP={port}",
        f"KX_FAULTDEMO_OUTPUT={out}", demo, "throw-in-slot"])
    dialog = j.wait_window("Error occurred", H.START_BOUND, process=program)
    dialog.wait_focus()
    dialog.shot(f"dialog-style-{style}")
    # Send Error Report in the classic dialog, OK with "Send this error" in the detailed one.
    j.key("Return")
    answer_outcome_box(j, program, style)
    status = program.wait_exit(H.STEP_BOUND, f"the demonstration (dialog {style}) after the box")
    H.check(status == 0, f"the demonstration (dialog {style}) ended with status {status}")

    # The program has ended: every message it sent is in the inbox (the server keeps a message
    # before it answers for it). One report, one message.
    mails = sorted(name for name in os.listdir(inbox) if name.endswith(".eml"))
    H.check(len(mails) == style - 1,
            f"the mail server received {len(mails) - (style - 2)} messages for the one report "
            f"of dialog {style} (all it holds: {mails})")
    with open(os.path.join(inbox, f"{style - 1}.eml"), "rb") as f:
        message = email.message_from_binary_file(f)
    archives = [part.get_payload(decode=True) for part in message.walk()
                if part.get_filename() == "BugReport.zip"]
    H.check(len(archives) == 1, f"the message carries {len(archives)} archives")
    with zipfile.ZipFile(io.BytesIO(archives[0])) as z:
        names = sorted(z.namelist())
        H.check(names == ["Screenshot.png", "kx_faultdemo.mhf"], f"the archive holds {names}")
        report = z.read("kx_faultdemo.mhf").decode("latin-1")
    H.check("Thrown in a slot" in report, "the mailed report is not the slot's exception")
    left = os.listdir(os.path.join(j.home, "tmp"))
    H.check(not left, f"the send left {left} in the temporary folder")


def journey(j):
    demo = j.built("tests/faultdemo/kx_faultdemo")
    inbox = os.path.join(j.home, "inbox")
    os.makedirs(inbox)
    sink = j.start("smtp", ["/usr/bin/python3", SINK, inbox], stdout_pipe=True)
    port = int(sink.read_lines(1, H.START_BOUND)[0])
    for style in (2, 3):
        report_and_mail(j, demo, port, inbox, style)


if __name__ == "__main__":
    sys.exit(H.main("exception_report_mail", journey))
