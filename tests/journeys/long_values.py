"""Values as long as their slots, read from a panel of each model and written back untouched:
every text slot of the image (passwords, the APN and the GPRS login, telephones, zone codes, the
alarm and restore texts of every zone, event codes and texts, the users' names, telephones and
codes, partition names) filled to its last byte without a terminator, each with a text of its
own, accents among them. The panel gets back exactly what it held: a value the user did not
touch is written back byte for byte, however long; a byte lost names its slot."""

import sys

import harness as H
import panels as PN
import programs as P


def hx3_image():
    return PN.fill_text_slots(PN.hx3_panel(), PN.HX3_TEXT_SLOTS)


def hx2_image():
    return PN.hx2_seal(PN.fill_text_slots(PN.hx2_panel(), PN.HX2_TEXT_SLOTS))


def round_trip(j, kanterix, model, item, image, allowed):
    panel, device, written = PN.start_panel(j, model, image, name=f"{model} panel")
    kanterix.open_on_panel(device, item)
    j.step(f"{model}: read and written back untouched")
    kanterix.read_panel(f"{model}-read")
    kanterix.write_panel(f"{model}-written")
    PN.check_written(f"the {model} panel's image", image, panel, written, {}, allowed)


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    problems = []
    for model, item, image, allowed in (
            ("hx2", P.Kanterix.DEVICE_HX2, hx2_image(), [(4096, 2)]),
            ("hx3", P.Kanterix.DEVICE_HX3, hx3_image(), [PN.HX3_VERSION])):
        try:
            round_trip(j, kanterix, model, item, image, allowed)
        except H.JourneyFailure as e:
            # Both models are walked: what one loses says nothing of the other.
            problems.append(str(e))
    H.check(not problems, "\n".join(problems))


if __name__ == "__main__":
    sys.exit(H.main("long_values", journey))
