"""A configuration file carried to a panel: for each model, a .tcfg file made by the panel side's
own writer from a panel's image (accented names, "+" numbers, a 17-character number) opened with
File, Open in its editor, its values shown, and written (F6) to a panel that held another
configuration. The panel then holds the file's configuration byte for byte."""

import os
import sys

import harness as H
import panels as PN
import programs as P

FILE_OPEN = 0


def carry(j, kanterix, model, device_item, image, file_image, shown, allowed):
    main = kanterix.window
    path = PN.make_tcfg(j, model, file_image, os.path.join(j.home, f"Büro {model}.tcfg"))
    # The panel holds its empty configuration until the file is written to it.
    panel, device, written = PN.start_panel(j, model, PN.hx2_seal(bytearray(PN.HX2_SIZE))
                                            if model == "hx2" else bytearray(PN.HX3_SIZE),
                                            name=f"{model} panel")
    kanterix.open_on_panel(device, device_item)
    P.click_text(j, main, "Users", role="tree item")

    j.step(f"the {model} file opened")
    kanterix.menu(P.Kanterix.BAR_FILE, FILE_OPEN)
    P.answer_file_dialog(j, main, path)
    for text in shown:
        P.wait_shown(main, text)
    main.shot(f"{model}-opened")

    j.step(f"the {model} file written to the panel (F6)")
    kanterix.write_panel(f"{model}-written")
    PN.check_written(f"the {model} panel's image", image, panel, written, {}, allowed)


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    hx3 = PN.hx3_panel()
    hx3[12280:12288] = bytes(8)  # a write leaves the version's bytes empty
    carry(j, kanterix, "hx3", P.Kanterix.DEVICE_HX3, hx3,
          PN.hx3_file_image(hx3), [u[0] for u in PN.HX3_USERS] + [u[1] for u in PN.HX3_USERS],
          [])
    hx2 = PN.hx2_panel()
    # Bytes 4096 and 4097 carry no setting.
    carry(j, kanterix, "hx2", P.Kanterix.DEVICE_HX2, hx2, hx2,
          [u[0] for u in PN.HX2_USERS], [(4096, 2)])


if __name__ == "__main__":
    sys.exit(H.main("tcfg_to_panel", journey))
