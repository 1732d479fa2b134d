"""A firmware update whose port goes away, as an installer meets it: on a first start Read and
Connect say that no port is chosen yet and where to choose one; then, on the HX3 and on the HX2,
the panel's port (a by-id style link with a space and an umlaut in its name, leading to the
bootloader's line) is pulled at a fifth of an update: the bootloader's side of the line closes.
Within the link's time-out a box says that the update has stopped because its port is gone,
naming the port; the status bar shows the port disconnected and the firmware page is closed.
Once the device is back under the same name the next update completes."""

import os
import re
import sys
import time

import harness as H
import programs as P
from firmware_update import BAR_UPDATE, COMPLETE, enc_file, finished, start_bootloader

RESET_HINT = "Press Reset Button before and after Firmware Update"
NO_PORT = (r"No serial port is chosen yet\. Choose the panel's port in Settings \(in the menu "
           r"bar\), then try again\.")
# The link's time-out: how long each editor waits for a panel's answer.
LINK_TIMEOUT = {"HX3": 3.0, "HX2": 1.0}
# Ten records: the line drops when the second has arrived, with a fifth of the file sent.
SIZES = [200] * 10
DROP_AT = 1


def gone_text(port):
    return re.escape(
        f"The firmware update has stopped: its port {port} is gone (the cable or adapter was "
        f"pulled, or the device lost its power). Connect the device again, then start the update "
        f"again.")


def plug(port, boot):
    """The device on the port's name: the link leads to the bootloader's line."""
    if os.path.lexists(port):
        os.remove(port)
    os.symlink(boot.device, port)


def update(j, kanterix, boot, path):
    """Update from the menu, the file chosen, the page awaited, the port open, reset pressed."""
    main = kanterix.window
    kanterix.activate()
    kanterix.menu(BAR_UPDATE)
    P.answer_file_dialog(j, main, path)
    P.wait_shown(main, RESET_HINT, role="label")
    P.wait_shown(main, "Updating progress", role="label")
    H.wait_until(lambda: kanterix.process.holds(boot.device), "Kanterix to open the port")
    H.wait_until(lambda: status(main) == "Connected", "the status to show the port open")
    boot.tell("")  # the reset button
    boot.wait_line("reset", "the device's reset")


def status(main):
    """The status bar's panel that says whether the port is open."""
    return next((t for t in main.labels() if t in ("Connected", "Disconnected")), None)


def pulled_and_back(j, kanterix, model, port):
    main = kanterix.window
    path = enc_file(j, f"{model} Nordtor.enc", True, SIZES)

    j.step(f"{model}: the port pulled at a fifth of the update")
    boot = start_bootloader(j, model, path, f"{model} bootloader",
                            ("--drop-line-at", str(DROP_AT)))
    plug(port, boot)
    update(j, kanterix, boot, path)
    boot.wait_line("line dropped", "the bootloader's line to drop")
    pulled = time.monotonic()
    # Within the link's time-out (on a busy machine moved on by the time the programs waited for
    # a processor); the bootloader tells of the drop up to a tenth of a second late.
    j.wait_window(r"(?!Progress$).*", LINK_TIMEOUT[model], exclude=[main])
    print(f"{model}: the box was up {time.monotonic() - pulled:.2f} s after the journey saw the "
          f"line drop (the bootloader tells it up to 0.1 s late; the link's time-out: "
          f"{LINK_TIMEOUT[model]:g} s)", flush=True)
    P.acknowledge(j, main, f"{model.lower()}-port-gone", says=gone_text(port))
    H.wait_until(lambda: status(main) == "Disconnected", "the status to show the port closed")
    H.wait_until(lambda: "Updating progress" not in main.labels(),
                 "the firmware page to close after the port went away")
    main.shot(f"{model.lower()}-after-the-pull")
    H.check(not kanterix.process.holds(boot.device), "Kanterix still holds the pulled line")
    boot.end()

    j.step(f"{model}: the device back under the same name, the next update completes")
    boot = start_bootloader(j, model, path, f"{model} bootloader, back")
    plug(port, boot)
    update(j, kanterix, boot, path)
    finished(j, kanterix, boot, len(SIZES))
    main.shot(f"{model.lower()}-updated-after-the-pull")
    boot.end()


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig",
                                                       "FirmwareUpdates")))
    main = kanterix.window

    j.step("first start: Read and Connect before any port is chosen")
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    for key, name in (("F7", "read-without-port"), ("F2", "connect-without-port")):
        kanterix.activate()
        j.key(key)
        P.acknowledge(j, main, name, says=NO_PORT)
        H.check(status(main) == "Disconnected",
                f"the status says '{status(main)}' after {key} without a port")

    port = os.path.join(j.home, "Anschluss Süd-Nord")
    kanterix.set_port(port)
    pulled_and_back(j, kanterix, "HX3", port)

    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[HX2 configuration\]")
    pulled_and_back(j, kanterix, "HX2", port)


if __name__ == "__main__":
    sys.exit(H.main("firmware_port_pulled", journey))
