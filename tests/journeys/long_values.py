"""Values as long as their slots, read from a panel of each model and written back untouched: a
17-character number in a telephone slot, texts that fill their slot without a terminator (a
zone's alarm text, a user's name, the APN, the HX2 dial number and telephone) and event texts of
20 characters. The panel gets back exactly what it held: a value the user did not touch is
written back byte for byte, however long."""

import sys

import harness as H
import panels as PN
import programs as P


def fill(text, size):
    """The text made exactly `size` characters long (repeated), to fill a slot."""
    return (text * (size // len(text) + 1))[:size]


def hx3_image():
    image = PN.hx3_panel()
    PN.put_text(image, PN.hx3_telephone(0), "+3706200000012345")
    PN.put_text(image, PN.hx3_zone_alarm(1), "Eingangstür Nord 12AB")
    PN.put_text(image, PN.hx3_user_name(1), "Anna-Lena Rüeggli")
    PN.put_text(image, (144, 50), fill("internet.geschäft.example.", 50))
    PN.put_text(image, (3072, 21), "Sabotage Deckel Süd!")
    return image


def hx2_image():
    image = PN.hx2_panel()
    PN.put_text(image, (288, 20), "*99***1#+41791234567")
    PN.put_text(image, PN.hx2_telephone(4), "+41791234567890123")
    PN.put_text(image, PN.hx2_zone_alarm(1), "Eingangstür Nord 12AB")
    PN.put_text(image, (144, 50), fill("internet.geschäft.example.", 50))
    PN.put_text(image, (5120, 21), "Sabotage Deckel Süd!")
    return PN.hx2_seal(image)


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
