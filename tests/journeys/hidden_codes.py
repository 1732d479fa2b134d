"""The users' codes and the SIM card's PIN are secrets to every reader: Kanterix with an HX2 and
with an HX3 panel, on the journey's desktop and on a Chinese one, with the trace log on. Each
configuration is read (F7): the code cells say stars, as many as the screen paints. The way-out
table (hidden.py) is filled at the user's pace, with a screen reader listening on the
accessibility bus from the start: the users' rows passed with the pointer and the arrow keys
(the code's editor, hidden, follows the current record); a new code typed ahead into a user's
code cell (its row's telephone clicked, Right and the digits at once), a fifth digit refused
(the hint); the code copied (Ctrl+A, Ctrl+C) and dragged out of its editor; the rows moved with
the editor open (Down, a click on another row); the HX3's PIN field likewise. Write (F6) gives
the panel the new code and PIN. At the end the program's output and its trace log are read.
Kanterix makes no crash report (it carries no report data), so that way it has not."""

import os
import sys

import harness as H
import hidden
import panels as PN
import programs as P

# Codes that no other text of the panels holds (their telephone numbers among them), so that a
# code found in what the program says is that code.
CODES = ["4821", "6093", "735"]
NEW_CODE = "9164"
EDITED_USER = 2
PIN_SLOT, PIN, NEW_PIN = (28, 5), "3691", "2704"
# The fifth digit typed into each four-digit editor, refused: another one each, so that hints
# alike say no key.
REFUSED = {"hx2": "5", "hx3": "8", "pin": "7"}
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
    PN.put_text(image, PIN_SLOT, PIN)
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


def check_code_cells(main, expected, cells, when):
    """The code cell of each user's row (found by its type) says as many stars as it paints.
    Returns the window's objects as read."""
    nodes = main.texts()
    for kind, code in expected.items():
        x, y = H.centre(cells[kind]["User Code"])
        said = [n.text for n in nodes if n.role in ("table cell", "cell")
                and n.box[0] <= x < n.box[0] + n.box[2] and n.box[1] <= y < n.box[1] + n.box[3]]
        H.check(said == ["*" * len(code)],
                f"{when}: the code cell of {kind} says {said}, not {'*' * len(code)!r}")
    return nodes


def box_of(node):
    x, y, w, h = node.box
    return (x, y, x + w - 1, y + h - 1)


def pin_road(j, table, main, desktop):
    """The HX3's SIM card PIN, a password field of the System Options page."""
    editor = f"HX3 PIN field ({desktop})"
    j.step(f"the HX3's PIN field on {desktop}: a new PIN typed ahead, a fifth digit refused")
    nodes = main.texts(cells=False)
    table.tree(editor, main, "the PIN read", nodes)
    labels = [n for n in nodes if n.text == "SIM Card PIN CODE"]
    H.check(labels, "the System Options page shows no label 'SIM Card PIN CODE'")
    _, y, _, h = labels[0].box
    pins = [n for n in nodes if n.role in ("text", "password text") and n.box[0] > labels[0].box[0]
            and n.box[1] <= y + h // 2 <= n.box[1] + n.box[3]]
    H.check(len(pins) == 1, f"the System Options page shows {len(pins)} fields beside the PIN's "
                            f"label: {pins}")
    account = [n for n in nodes if n.role == "text" and n.text == "1A2F"]
    H.check(account, "the System Options page shows no account number 1A2F")
    # What the clipboard holds before: the account number, copied as a user copies.
    j.click(*account[0].centre())
    j.key("Ctrl+a")
    j.key("Ctrl+c")
    H.wait_until(lambda: j.selection_text() == "1A2F", "the account number on the clipboard")
    popups = j.popups()
    j.click(*pins[0].centre())
    j.key("Ctrl+a")
    j.type(NEW_PIN + REFUSED["pin"])
    table.know(NEW_PIN)
    table.hint(editor, desktop, popups, "a fifth digit refused")
    table.bus(editor, "the PIN typed", settle="TextChanged", masks_heard=True)
    j.key("Ctrl+a")
    j.key("Ctrl+c")
    table.clipboard(editor, "Ctrl+C in the PIN field", kept="1A2F")
    table.drag(editor, box_of(pins[0]), "a drag out of the PIN field")
    j.key("Tab")
    table.bus(editor, "the PIN field left")
    table.tree(editor, main, "the PIN field left")
    main.shot(f"pin-{desktop}")
    return editor


def road(j, table, model, desktop, kanterix):
    m = MODELS[model]
    editor = f"{model.upper()} user code ({desktop})"
    tag = f"{model}-{desktop}"
    before = m["image"]()
    panel, device, written = PN.start_panel(j, model, before, name=f"panel-{tag}")
    tel = (PN.HX2_USERS if model == "hx2" else [(t, c) for _, t, c in PN.HX3_USERS])
    kinds = m["kinds"]
    edited_kind, below_kind = kinds[EDITED_USER - 1], kinds[EDITED_USER]

    j.step(f"{model.upper()} editor on {desktop}: Read (F7)")
    kanterix.open_on_panel(device, m["device"])
    kanterix.activate()
    main = kanterix.window
    if model == "hx2":
        m["users"](kanterix, main)
    kanterix.read_panel(f"read-{tag}")
    # Read gives the code's editor, hidden, the first user's code.
    table.bus(editor, "Read", settle="TextChanged")
    edited = [editor]
    if model == "hx3":
        edited.append(pin_road(j, table, main, desktop))
        m["users"](kanterix, main)
    P.wait_shown(main, tel[EDITED_USER - 1][0])
    expected = dict(zip(kinds, CODES))
    P.look_at_rows(j, main, {k: {"User Code": c} for k, c in expected.items()}, "Type",
                   f"the {model} users' codes")
    # Where the users' cells lie, read once: the pointer goes there from now on.
    cells = P.table_cells(main, kinds, ["User Tel.", "User Code"])
    nodes = check_code_cells(main, expected, cells, f"{model} after Read on {desktop}")
    table.tree(editor, main, "after Read", nodes)

    j.step(f"the users' rows passed with the pointer and the arrow keys on {desktop}")
    for kind in kinds:
        j.click(*H.centre(cells[kind]["User Tel."]))
    j.key("Up")
    j.key("Up")
    table.bus(editor, "the rows passed", settle="TextChanged")

    j.step(f"a new code typed ahead into {edited_kind}'s code cell, a fifth digit refused")
    j.click(*H.centre(cells[edited_kind]["User Tel."]))
    popups = j.popups()
    j.key("Right")
    j.type(NEW_CODE + REFUSED[model])
    table.know(NEW_CODE)
    table.hint(editor, desktop, popups, "a fifth digit refused")
    main.shot(f"typing-{tag}")
    table.bus(editor, "the code typed", settle="TextChanged", masks_heard=True)
    table.tree(editor, main, "the code typed")

    j.step("the code copied and dragged out of its open editor")
    j.key("Ctrl+a")
    j.key("Ctrl+c")
    # The clipboard holds what the HX3's account field gave it, or nothing yet.
    table.clipboard(editor, "Ctrl+C in the code's editor",
                    kept="1A2F" if model == "hx3" else None)
    table.drag(editor, cells[edited_kind]["User Code"], "a drag out of the code's editor")

    j.step("the rows moved with the code's editor open: Down, a click on another row")
    j.key("Down")  # stores the code
    expected[edited_kind] = NEW_CODE
    j.click(*H.centre(cells[below_kind]["User Code"]))  # the code's editor opens on that row
    j.click(*H.centre(cells[kinds[0]]["User Tel."]))
    table.bus(editor, "the rows moved with the editor open", settle="TextChanged")
    nodes = check_code_cells(main, expected, cells, f"{model} after the new code on {desktop}")
    table.tree(editor, main, "the rows moved", nodes)

    j.step(f"Write (F6) on {desktop}")
    kanterix.write_panel(f"write-{tag}")
    code = m["code"](EDITED_USER)
    fields = {code: NEW_CODE}
    if model == "hx3":
        fields[PIN_SLOT] = NEW_PIN
    PN.check_written(f"the {model} panel's image written on {desktop}", before, panel, written,
                     fields, list(fields) + m["others"])
    panel.end()
    return edited


def journey(j):
    table = hidden.Table(j, CODES + [PIN])
    for lang in DESKTOPS:
        if lang:
            j.extra_env["LANG"] = lang
        desktop = (lang or "own").split("_")[0].split(".")[0]
        j.step("Kanterix on " + (lang or "the journey's desktop") + ", its trace log on")
        folder = f"kanterix-{desktop}"
        executable = j.program_folder(j.built("app/Kanterix"),
                                      shipped=("Language", "DefaultConfig"), into=folder)
        kanterix = P.Kanterix(j, executable, arguments=["DEBUGSAVE"])
        editors = []
        for model in ("hx2", "hx3"):
            editors += road(j, table, model, desktop, kanterix)
        # Closed as a window manager closes it: Kanterix's menus close as soon as they open
        # while a screen reader listens on the bus (a fault of its own, not of its secrets).
        kanterix.window.ask_to_close()
        kanterix.wait_exit()
        trace = os.path.join(os.path.dirname(executable), "Kanterix.log")
        H.check(os.path.exists(trace), f"Kanterix wrote no trace log at {trace}")
        for editor in editors:
            table.files(editor, "logs", [kanterix.process.log_path, trace],
                        "the program's output and trace log")
            table.none_made(editor, "crash report", "none made")
    table.report()


if __name__ == "__main__":
    sys.exit(H.main("hidden_codes", journey))
