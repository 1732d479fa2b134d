"""Firmware updates as an installer makes them: Update in the HX3 editor and in the JQ8 window,
the .enc file chosen in the file dialog (a folder and name with accents), the device's reset
pressed, and the bootloader on the far side of the line taking every record of the file byte for
byte and nothing more (HX3 files keep their lengths high byte first, JQ8 files low byte first),
after which a box says that the update is complete, as one says a failure. A bootloader that
finds a record damaged makes the update fail with a message. The JQ8 window, whose only page is
the update's, keeps that page between updates: after Cancel Update, after a finished update and
after the box about another device's bootloader it shows its StartUpdate button, which starts
the next update, and a greyed Cancel Update."""

import os
import random
import re
import sys

import harness as H
import programs as P

BAR_UPDATE = 3
DEVICE_JQ8 = 2
RESET_HINT = "Press Reset Button before and after Firmware Update"
COMPLETE = "The firmware update is complete: the device took the whole file."
# AT-SPI's state bit of an object that can be used (a button not greyed).
STATE_ENABLED = 8


def enc_file(j, name, high_first, sizes):
    """An .enc file of records of these sizes, with data no record shares."""
    rng = random.Random(name)
    out = bytearray()
    for n in sizes:
        out += n.to_bytes(2, "big" if high_first else "little")
        out += bytes(rng.randrange(256) for _ in range(n))
    folder = os.path.join(j.home, "Firmware Zürich")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(out)
    return path


def start_bootloader(j, model, path, name, extra=()):
    boot = j.start(name, [j.built("tests/sim/kx_sim_panel"), "boot", model, path, *extra],
                   stdout_pipe=True, stdin_pipe=True)
    boot.device = boot.wait_line(r"(/dev/\S+)", f"the {name}'s device path",
                                 H.START_BOUND).group(1)
    return boot


def arm(j, kanterix, boot, path, page_text, start=None):
    """Update (the menu's, or `start` clicked), the file chosen, the firmware page awaited and
    the port open: the device's bootloader is not yet reset."""
    main = kanterix.window
    device = boot.device
    kanterix.set_port(device)
    kanterix.activate()
    if start:
        P.click_text(j, main, start, role="push button")
    else:
        kanterix.menu(BAR_UPDATE)
    P.answer_file_dialog(j, main, path)
    P.wait_shown(main, page_text, role="label")
    P.wait_shown(main, "Updating progress", role="label")
    H.wait_until(lambda: kanterix.process.holds(device), "Kanterix to open the port")


def update(j, kanterix, boot, path, page_text, start=None):
    """Update, the file chosen, the firmware page awaited, the device's reset pressed."""
    arm(j, kanterix, boot, path, page_text, start)
    boot.tell("")  # the reset button
    boot.wait_line("reset", "the device's reset")


def finished(j, kanterix, boot, records, page_stays=False, exclude=()):
    """The bootloader took every record and the program ended the update (an editor's page
    hidden, the JQ8 window's kept), telling the user that it is complete as it tells a failure;
    nothing came after the last record."""
    boot.wait_line("complete", f"the bootloader to take all {records} records", bound=60)
    P.acknowledge(j, kanterix.window, "update-complete", says=re.escape(COMPLETE),
                  exclude=exclude)
    if not page_stays:
        H.wait_until(lambda: "Updating progress" not in kanterix.window.labels(),
                     "the firmware page to close at the end of the update")
    H.wait_until(lambda: not kanterix.process.holds(boot.device),
                 "Kanterix to close the port after the update")
    errors = [line for line in boot.output_lines() if line.startswith("error")]
    H.check(not errors, f"the bootloader found: {errors}")


def button_enabled(j, window, text):
    """Whether the window's push button of this text can be pressed."""
    def find(obj):
        for child in obj.children():
            if child.role() == "push button" and child.name() == text:
                return child
            found = find(child)
            if found:
                return found
        return None

    button = find(H.wait_until(lambda: j.accessible(window), "the window's objects"))
    H.check(button, f"'{window.title()}' has no button '{text}'")
    return bool(button.state() >> STATE_ENABLED & 1)


def jq8_idle(j, kanterix, name):
    """The JQ8 window between updates: its page whole, StartUpdate to press and Cancel Update
    greyed, never an empty window."""
    main = kanterix.window
    for text, role in ((RESET_HINT, "label"), ("Updating progress", "label"),
                       ("StartUpdate", "push button"), ("Cancel Update", "push button")):
        P.wait_shown(main, text, role=role)
    H.check(button_enabled(j, main, "StartUpdate"), "StartUpdate is greyed between updates")
    H.wait_until(lambda: not button_enabled(j, main, "Cancel Update"),
                 "Cancel Update to be greyed with no update to cancel")
    main.shot(name)


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig",
                                                       "FirmwareUpdates")))
    main = kanterix.window

    j.step("HX3: Update with a file of three records")
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    hx3 = enc_file(j, "HX3 Südtor.enc", True, [384, 100, 1500])
    boot = start_bootloader(j, "HX3", hx3, "HX3 bootloader")
    update(j, kanterix, boot, hx3,
           "Press Reset Button before and after Firmware Update")
    finished(j, kanterix, boot, 3)
    main.shot("hx3-updated")

    j.step("HX3: a bootloader that finds the second record damaged")
    bad = start_bootloader(j, "HX3", hx3, "damaged", ("--crc-error-at", "1"))
    update(j, kanterix, bad, hx3,
           "Press Reset Button before and after Firmware Update")
    P.acknowledge(j, main, "update-failure", says="Update failure")
    H.wait_until(lambda: "Updating progress" not in main.labels(),
                 "the firmware page to close after the failure")

    j.step("JQ8: Update, then Cancel Update while the module waits for its reset")
    kanterix.open_editor(DEVICE_JQ8)
    j.wait_window(r"Kanterix - \[JQ8 configuration\]")
    jq8_idle(j, kanterix, "jq8-opened")
    jq8 = enc_file(j, "JQ8 Modul.enc", False, [0x180, 0x201, 7])
    boot = start_bootloader(j, "JQ8", jq8, "JQ8 bootloader")
    arm(j, kanterix, boot, jq8, RESET_HINT)
    H.wait_until(lambda: button_enabled(j, main, "Cancel Update"),
                 "Cancel Update to be pressable during the update")
    P.click_text(j, main, "Cancel Update", role="push button")
    H.wait_until(lambda: not kanterix.process.holds(boot.device),
                 "Kanterix to close the port after Cancel Update")
    jq8_idle(j, kanterix, "jq8-cancelled")

    j.step("JQ8: the page's StartUpdate, a file whose lengths are stored low byte first")
    boot = start_bootloader(j, "JQ8", jq8, "JQ8 bootloader, again")
    update(j, kanterix, boot, jq8, RESET_HINT, start="StartUpdate")
    finished(j, kanterix, boot, 3, page_stays=True)
    jq8_idle(j, kanterix, "jq8-updated")

    j.step("JQ8: an HX3 panel's bootloader answers the module's update")
    wrong = start_bootloader(j, "HX3", hx3, "HX3 bootloader on the JQ8 line")
    update(j, kanterix, wrong, jq8, RESET_HINT)
    P.acknowledge(j, main, "wrong-bootloader", title="Update failure",
                  says=r"The device that answered is not the one this update is for: its "
                       r"bootloader greets as \"HX1_071122\"\..*")
    H.wait_until(lambda: not kanterix.process.holds(wrong.device),
                 "Kanterix to close the port after the wrong greeting")
    jq8_idle(j, kanterix, "jq8-after-wrong-bootloader")


if __name__ == "__main__":
    sys.exit(H.main("firmware_update", journey))
