"""The users' codes are secrets to every reader: Kanterix with an HX2 and with an HX3 panel, on
the journey's desktop and on a Chinese one. Each configuration is read (F7) and the users' page
read out through the accessibility interface, as a screen reader reads it: the code cells say
stars, as many as the screen paints, and no object of the window says a code. A new code typed
into a user's code cell (its row's telephone clicked, Right, the digits): while it is typed, and
once Enter has stored it, nothing says it either; Write (F6) gives the panel the new code. (The
code's own editor, a password field over the cell, is read in the editors' unit tests: the
desktop reaches it through the focus, not through the table's objects.)"""

import sys

import harness as H
import panels as PN
import programs as P

# Codes that no other text of the panels holds (their telephone numbers among them), so that a
# code found in what the window says is that code.
CODES = ["4821", "6093", "735"]
NEW_CODE = "9164"
EDITED_USER = 2
DESKTOPS = [None, "zh_CN.UTF-8"]  # None: the journey's own


def hx2_image():
    image = PN.hx2_panel()
    for user, code in enumerate(CODES, 1):
        PN.put_text(image, PN.hx2_user_code(user), code)
    return PN.hx2_seal(image)


def hx3_image():
    image = PN.hx3_panel()
    for user, code in enumerate(CODES, 1):
        PN.put_text(image, PN.hx3_user_code(user), code)
    return image


MODELS = {
    "hx2": dict(device=P.Kanterix.DEVICE_HX2, image=hx2_image, code=PN.hx2_user_code,
                kinds=["Master", "USER 2", "USER 3"], others=[PN.HX2_CRC, (4096, 2)],
                users=lambda kanterix, main: P.click_text(kanterix.j, main, "Users",
                                                          role="tree item")),
    "hx3": dict(device=P.Kanterix.DEVICE_HX3, image=hx3_image, code=PN.hx3_user_code,
                kinds=["Master", "USER 2", "USER 3"], others=[PN.HX3_VERSION],
                users=lambda kanterix, main: kanterix.show_page(1)),
}


def said_codes(main, codes):
    """What the window says that holds one of the codes: [node], read through the accessibility
    interface, every object on the screen with its cells."""
    return [n for n in main.texts() if any(c in n.text or c in n.name for c in codes)]


def check_nothing_says(j, main, codes, when, name):
    found = said_codes(main, codes)
    if found:
        main.shot(name)
    H.check(not found, f"{when}: the window says the codes {codes} through the accessibility "
                       f"interface: {found[:6]}")


def check_code_cells(main, expected, when):
    """The code cell of each user's row (found by its type) says as many stars as it paints."""
    cells = P.table_cells(main, list(expected), ["User Code"])
    nodes = main.texts()
    for kind, code in expected.items():
        x, y = H.centre(cells[kind]["User Code"])
        said = [n.text for n in nodes if n.role in ("table cell", "cell")
                and n.box[0] <= x < n.box[0] + n.box[2] and n.box[1] <= y < n.box[1] + n.box[3]]
        H.check(said == ["*" * len(code)],
                f"{when}: the code cell of {kind} says {said}, not {'*' * len(code)!r}")


def road(j, model, desktop, kanterix):
    m = MODELS[model]
    where = desktop or "the journey's desktop"
    tag = f"{model}-{(desktop or 'own').split('_')[0]}"
    before = m["image"]()
    panel, device, written = PN.start_panel(j, model, before, name=f"panel-{tag}")

    j.step(f"{model.upper()} editor on {where}: Read (F7), the users' page read out")
    kanterix.open_on_panel(device, m["device"])
    kanterix.activate()
    main = kanterix.window
    m["users"](kanterix, main)
    kanterix.read_panel(f"read-{tag}")
    tel = (PN.HX2_USERS if model == "hx2" else [(t, c) for _, t, c in PN.HX3_USERS])
    P.wait_shown(main, tel[EDITED_USER - 1][0])
    expected = dict(zip(m["kinds"], CODES))
    P.look_at_rows(j, main, {k: {"User Code": c} for k, c in expected.items()}, "Type",
                   f"the {model} users' codes")
    check_code_cells(main, expected, f"{model} after Read on {where}")
    check_nothing_says(j, main, CODES, f"{model} after Read on {where}", f"said-{tag}")

    j.step(f"a new code typed into {m['kinds'][EDITED_USER - 1]}'s code cell")
    P.click_text(j, main, tel[EDITED_USER - 1][0], cells=True)
    j.key("Right")
    j.type(NEW_CODE)
    main.shot(f"typing-{tag}")
    check_nothing_says(j, main, CODES + [NEW_CODE], f"{model} while a code is typed on {where}",
                       f"said-typing-{tag}")
    j.key("Return")
    expected[m["kinds"][EDITED_USER - 1]] = NEW_CODE
    check_code_cells(main, expected, f"{model} after the new code on {where}")
    check_nothing_says(j, main, CODES + [NEW_CODE], f"{model} after the new code on {where}",
                       f"said-stored-{tag}")

    j.step(f"Write (F6) on {where}")
    kanterix.write_panel(f"write-{tag}")
    code = m["code"](EDITED_USER)
    PN.check_written(f"the {model} panel's image written on {where}", before, panel, written,
                     {code: NEW_CODE}, [code] + m["others"])
    panel.end()


def journey(j):
    for desktop in DESKTOPS:
        if desktop:
            j.extra_env["LANG"] = desktop
        name = (desktop or "own").split("_")[0]
        j.step("Kanterix on " + (desktop or "the journey's desktop"))
        kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                                  shipped=("Language", "DefaultConfig"),
                                                  into=f"kanterix-{name}"))
        for model in ("hx2", "hx3"):
            road(j, model, desktop, kanterix)
        kanterix.exit()
        kanterix.wait_exit()


if __name__ == "__main__":
    sys.exit(H.main("hidden_codes", journey))
