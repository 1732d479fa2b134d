"""A report goes to a mail server that takes the connection and then keeps silent, as a slow
server does: the progress window shows a Cancel button, and the user gives up the send with it,
with Escape, and with the window's close button (what a window manager's close button asks of a
window), each time in a run of the fault demonstration of its own on a German desktop. Then the
same with Cancel while the send waits for a name server that does not answer (the mail
exchanger of direct sending) and for a web server that keeps silent. Each time the progress
window goes at once, not after the 30 s the server would hold the send (the time from the input
to the window's end is printed); a box under the error sign says that the send failed because
it was cancelled; the program goes on and ends by itself; the temporary folder keeps nothing of
the send."""

import os
import socket
import sys
import time

from Xlib import X
from Xlib.protocol import event

import harness as H
import programs as P

# Far below the mail client's time-out of 30 s for the server's greeting; on a busy machine the
# time the programs waited for a processor comes on top, up to a bound still below that time-out.
CANCEL_BOUND = 10
CANCEL_BOUND_LOADED = 25


def hues(image, box):
    """Pixels of a part of the picture that are clearly blue, and those clearly red."""
    blue = red = 0
    for r, g, b in image.crop(box).convert("RGB").getdata():
        if b > r + 60 and b > g + 20:
            blue += 1
        elif r > b + 60 and r > g + 60:
            red += 1
    return blue, red


def ask_to_close(j, window):
    """What a window manager's close button does: the WM_DELETE_WINDOW message, to a window
    that says it takes it."""
    protocols = j.display.intern_atom("WM_PROTOCOLS")
    delete = j.display.intern_atom("WM_DELETE_WINDOW")
    taken = window.xwin.get_full_property(protocols, X.AnyPropertyType)
    H.check(taken and delete in taken.value,
            f"the window '{window.title()}' takes no close request from a window manager")
    message = event.ClientMessage(window=window.xwin, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.xwin.send_event(message, event_mask=X.NoEventMask)
    j.display.sync()


def cancel_send(j, demo, peer, way, waiting="the mail server"):
    """`peer`: the fault demonstration's switches that name the silent peer."""
    name = f"{way}-{waiting.split()[1]}"
    out = os.path.join(j.home, f"out-{name}")
    os.makedirs(out)
    j.step(f"a report whose send the user cancels ({way}) while it waits for {waiting}")
    program = j.start(f"kx_faultdemo-{name}", [
        "/usr/bin/env", "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "KX_FAULTDEMO_DIALOG=2",
        *peer, f"KX_FAULTDEMO_OUTPUT={out}", demo, "throw-in-slot"])
    dialog = j.wait_window("Error occurred", H.START_BOUND, process=program)
    dialog.wait_focus()
    # Send Error Report, the classic dialog's default button.
    j.key("Return")

    progress = j.wait_window(r"Send\.", H.STEP_BOUND, process=program)
    progress.wait_drawn()
    progress.shot(f"progress-{name}")
    # Its status line tells the step the send waits in (shortened to fit, whole in its tip).
    status = H.wait_until(lambda: [t for t in progress.labels() if t.startswith("Message ")],
                          "the progress window to show the step of the send")
    print(f"  the progress window says {status}", flush=True)
    cancel = P.wait_shown(progress, "Cancel", "push button")
    if way == "escape":
        progress.wait_focus()
    asked = time.monotonic()
    hindrance = H.Hindrance()
    if way == "button":
        j.click(*cancel.centre())
    elif way == "escape":
        j.key("Escape")
    else:
        ask_to_close(j, progress)
    progress.wait_gone(CANCEL_BOUND_LOADED)
    took = time.monotonic() - asked
    bound = min(CANCEL_BOUND + hindrance.seconds(), CANCEL_BOUND_LOADED)
    print(f"  from the input to the window's end: {took:.2f} s (bound {bound:.1f} s)", flush=True)
    H.check(took < bound, f"the send went on for {took:.1f} s after it was cancelled")

    box = j.wait_window(r"Error\.", H.STEP_BOUND, process=program)
    box.wait_focus()
    box.wait_drawn()
    image = box.shot(f"outcome-{name}")
    said = H.wait_until(box.message, "the outcome box to say something")
    H.check("Sorry, sending the message didn't work." in said and
            "The send was cancelled." in said,
            f"after the send was cancelled the box says '{said}'")
    # The error sign of a send that failed, not the information sign.
    rows = box.text_rows()
    _, _, width, _ = box.geometry()
    blue, red = hues(image, (0, 0, width // 4, rows[-1][0]))
    H.check(red > 20 and blue < red // 4,
            f"the outcome box shows no error sign (blue {blue}, red {red} pixels)")
    j.key("Return")
    box.wait_gone()

    status = program.wait_exit(H.STEP_BOUND, f"the demonstration after the cancelled send ({name})")
    H.check(status == 0, f"the demonstration ({name}) ended with status {status}")
    H.check(os.path.exists(os.path.join(out, "kx_faultdemo.mhf")),
            "the report was not kept in the log")
    left = os.listdir(os.path.join(j.home, "tmp"))
    H.check(not left, f"the cancelled send left {left} in the temporary folder")


def journey(j):
    demo = j.built("tests/faultdemo/kx_faultdemo")
    # A server that takes connections and never says a word, and a name server that hears the
    # questions and never answers.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)
    port = silent.getsockname()[1]
    deaf = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    deaf.bind(("127.0.0.1", 0))
    dns = deaf.getsockname()[1]
    try:
        for way in ("button", "escape", "close"):
            cancel_send(j, demo, [f"KX_FAULTDEMO_SMTP={port}"], way)
        cancel_send(j, demo, [f"KX_FAULTDEMO_SMTP={port}", f"KX_FAULTDEMO_DNS=127.0.0.1:{dns}"],
                    "button", "the name server")
        cancel_send(j, demo, [f"KX_FAULTDEMO_UPLOAD={port}", "KX_FAULTDEMO_SENDFLAGS=0x53"],
                    "button", "the web server")
    finally:
        silent.close()
        deaf.close()


if __name__ == "__main__":
    sys.exit(H.main("exception_report_cancel", journey))
