"""Firmware updates as an installer makes them: Update in the HX3 editor and in the JQ8 window,
the .enc file chosen in the file dialog (a folder and name with accents), the device's reset
pressed, and the bootloader on the far side of the line taking every record of the file byte for
byte and nothing more (HX3 files keep their lengths high byte first, JQ8 files low byte first).
A bootloader that finds a record damaged makes the update fail with a message."""

import os
import random
import sys

import harness as H
import programs as P

BAR_UPDATE = 3
DEVICE_JQ8 = 2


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


def update(j, kanterix, boot, path, page_text):
    """Update, the file chosen, the firmware page awaited, the device's reset pressed."""
    main = kanterix.window
    device = boot.device
    kanterix.set_port(device)
    kanterix.activate()
    kanterix.menu(BAR_UPDATE)
    P.answer_file_dialog(j, main, path)
    P.wait_shown(main, page_text, role="label")
    P.wait_shown(main, "Updating progress", role="label")
    H.wait_until(lambda: kanterix.process.holds(device), "Kanterix to open the port")
    boot.tell("")  # the reset button
    boot.wait_line("reset", "the device's reset")


def finished(j, kanterix, boot, records):
    """The bootloader took every record and the program ended the update (its page hidden);
    nothing came after the last record."""
    boot.wait_line("complete", f"the bootloader to take all {records} records", bound=60)
    H.wait_until(lambda: "Updating progress" not in kanterix.window.labels(),
                 "the firmware page to close at the end of the update")
    H.wait_until(lambda: not kanterix.process.holds(boot.device),
                 "Kanterix to close the port after the update")
    errors = [line for line in boot.output_lines() if line.startswith("error")]
    H.check(not errors, f"the bootloader found: {errors}")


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

    j.step("JQ8: Update with a file whose lengths are stored low byte first")
    kanterix.open_editor(DEVICE_JQ8)
    j.wait_window(r"Kanterix - \[JQ8 configuration\]")
    jq8 = enc_file(j, "JQ8 Modul.enc", False, [0x180, 0x201, 7])
    boot = start_bootloader(j, "JQ8", jq8, "JQ8 bootloader")
    update(j, kanterix, boot, jq8,
           "Press Reset Button before and after Firmware Update")
    finished(j, kanterix, boot, 3)
    main.shot("jq8-updated")


if __name__ == "__main__":
    sys.exit(H.main("firmware_update", journey))
