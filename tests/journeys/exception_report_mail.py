"""A program that carries the exception library mails its own report: the fault demonstration
throws in a slot, its dialog (the classic one, then the detailed one) is answered with the
keyboard, the report goes to a mail server on loopback, and the box that tells the outcome comes
up on the screen, drawn, and is answered with the pointer. The program then goes on and ends by
itself; the server holds one message for each report, whose archive carries the report and the
screenshot; the temporary folder holds nothing of the send. Then a report sent on a thread of its
own to a mail server that greets late, while the program ends: its window goes, the progress
window stays until the message is taken, the box tells it, and the program ends normally."""

import email
import io
import os
import socket
import sys
import threading
import time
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


def late_greeter(port, delay):
    """A port in front of the mail server at `port` whose connections reach it `delay` seconds
    after they are taken, as a slow server's greeting comes."""
    front = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    front.bind(("127.0.0.1", 0))
    front.listen(4)

    def pipe(source, target):
        try:
            while data := source.recv(65536):
                target.sendall(data)
        except OSError:
            pass
        finally:
            target.close()

    def serve():
        while True:
            try:
                client, _ = front.accept()
            except OSError:
                return
            time.sleep(delay)
            server = socket.create_connection(("127.0.0.1", port))
            threading.Thread(target=pipe, args=(client, server), daemon=True).start()
            threading.Thread(target=pipe, args=(server, client), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return front


def threaded_send_at_the_end(j, demo, port, inbox):
    j.step("a report sent on a thread of its own while the program ends")
    before = len([name for name in os.listdir(inbox) if name.endswith(".eml")])
    front = late_greeter(port, 4)
    out = os.path.join(j.home, "out-thread")
    os.makedirs(out)
    # The progress window, the outcome box, the screenshot, a thread of its own.
    program = j.start("kx_faultdemo-thread", [
        "/usr/bin/env", "KX_FAULTDEMO_DIALOG=2", f"KX_FAULTDEMO_SMTP={front.getsockname()[1]}",
        "KX_FAULTDEMO_SENDFLAGS=0xD3", f"KX_FAULTDEMO_OUTPUT={out}", demo, "throw-in-slot"])
    main = j.wait_window("kx_faultdemo", H.START_BOUND, process=program)
    dialog = j.wait_window("Error occurred", H.START_BOUND, process=program)
    dialog.wait_focus()
    j.key("Return")
    progress = j.wait_window(r"Send\.", H.STEP_BOUND, process=program)
    # The program ends its event loop while the server has not yet greeted: its window goes,
    # the progress window stays (or comes back at once) until the message is taken.
    main.wait_gone(H.STEP_BOUND)
    H.check(program.running(), "the program ended before its send did")
    progress = j.wait_window(r"Send\.", H.STEP_BOUND, process=program)
    progress.shot("progress-at-the-end")
    box = j.wait_window(r"Information\.", H.STEP_BOUND, process=program)
    box.wait_focus()
    said = H.wait_until(box.message, "the outcome box to say something")
    H.check(said == "The message was sent successfully.",
            f"at the program's end the outcome box says '{said}'")
    j.key("Return")
    status = program.wait_exit(H.STEP_BOUND, "the demonstration after its send at its end")
    H.check(status == 0, f"the demonstration ended with status {status} after its send")
    front.close()
    mails = [name for name in os.listdir(inbox) if name.endswith(".eml")]
    H.check(len(mails) == before + 1,
            f"the mail server received {len(mails) - before} messages for the threaded send")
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
    threaded_send_at_the_end(j, demo, port, inbox)


if __name__ == "__main__":
    sys.exit(H.main("exception_report_mail", journey))
