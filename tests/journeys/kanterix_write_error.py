"""Kanterix writing to an HX2 and an HX3 panel that refuse the configuration ("WRITEERROR"). Each
refusal is told in one box, and the port is given up while the box is up: another program (here
the journey) can take the port before the user has answered."""

import errno
import fcntl
import os
import sys

import harness as H
import programs as P

NO_SECOND_BOX = 3.0  # seconds in which a second box would have followed the first


def port_free(path):
    """Whether another program could hold the port now: Kanterix locks the ports it opens."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno == errno.EBUSY:
            return False
        raise
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)


def set_port(j, kanterix, path):
    """Enters the device path in Settings as a person does when the dialog has been used before:
    the port box clicked first (the dialog keeps the focus where it was left), then typed over."""
    dialog = kanterix.settings()
    top, bottom = dialog.boxes[0]
    dialog.click(40, (top + bottom) // 2)
    j.key("Ctrl+a")
    j.type(path)
    dialog.shot("settings-port")
    kanterix.ok(dialog)


def refused_write(j, kanterix, device, model):
    kanterix.activate()
    j.key("F6")
    box = j.wait_window("Error", exclude=[kanterix.window])
    box.wait_focus()
    H.wait_until(lambda: box.text_rows(), "the error box to show its text")
    said = H.wait_until(box.message, "the error box to say something")
    H.check(said == "Write ERROR",
            f"{model}: the error box says '{said}' where 'Write ERROR' belongs")
    box.shot(f"{model}-write-error")
    H.wait_until(lambda: port_free(device), f"{model}: the port given up while the box is up")
    j.key("Escape")  # the box's one button, Abort
    box.wait_gone()
    try:
        H.wait_until(lambda: [w for w in j.top_windows() if w.id != kanterix.window.id],
                     "a second box", bound=NO_SECOND_BOX)
    except H.JourneyFailure:
        pass
    else:
        j.screenshot(f"{model}-second-box")
        raise H.JourneyFailure(f"{model}: a second box followed the write error: " + ", ".join(
            j.title_of(w) for w in j.top_windows() if w.id != kanterix.window.id))
    H.check(port_free(device), f"{model}: the port is held after the box was answered")


def journey(j):
    devices = {}
    for model in ("hx2", "hx3"):
        panel = j.start(f"{model}-panel", [j.built("tests/sim/kx_sim_panel"), model,
                                           "--write-error-at-block", "2"], stdout_pipe=True)
        (devices[model],) = panel.read_lines(1, H.START_BOUND)

    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    for model, device, title in (("hx2", P.Kanterix.DEVICE_HX2, "HX2 configuration"),
                                 ("hx3", P.Kanterix.DEVICE_HX3, "HX3 configuration")):
        set_port(j, kanterix, devices[model])
        kanterix.open_editor(device)
        j.wait_window(rf"Kanterix - \[{title}\]")
        H.check(port_free(devices[model]), f"{model}: the port is held before any exchange")
        refused_write(j, kanterix, devices[model], model)


if __name__ == "__main__":
    sys.exit(H.main("kanterix_write_error", journey))
