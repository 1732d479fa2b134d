"""Kanterix's HX3 and HX2 editors as a screen reader meets them: every page of the page tree (and
every tab of a page) is shown and its objects read through the accessibility interface. Every
field (edit, password field, combo box, up-down), table and tree that shows has a name, the one
the user reads on the screen: the label beside it (a field after a check box: the check box's
text; the further parts of a field in several parts: the label with their number), a table the
tab or page it stands on, the page tree "Pages"; no field is named after its group box, and a
combo box after its label, not its value. Every table is left by the keyboard: Ctrl+Tab from a
cell, and Tab from its last cell (Ctrl+End), the keyboard landing outside the table. The names
read are kept among the artefacts (names.txt)."""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P

FIELDS = ("text", "password text", "entry", "combo box", "spin button")
TABLES = ("table", "tree table")
TREES = ("tree", "tree table")
# Columns whose cells a click makes current without changing anything (no tick inverted, no
# dialog opened).
SAFE_COLUMNS = ("Name of Status Event", "Type", "Name", "Module SN", "Hardware", "Speed",
                "Repeat", "Out definition", "Alarm text", "Text", "User Tel.", "Entry")


def plain(text):
    text = text.replace("&&", "\x01").replace("&", "").replace("\x01", "&").strip()
    return text[:-1].strip() if text.endswith(":") else text


def check_page(j, main, model, page, names, problems):
    """Reads the page's objects: every field, table and tree named as the user reads it."""
    nodes = main.texts(cells=False)
    namers = {plain(n.text) for n in nodes if n.role in ("label", "check box") and n.text}
    places = {plain(n.name) for n in nodes if n.role in ("panel", "grouping", "page tab",
                                                         "filler", "frame") and n.name}
    groups = {plain(n.name) for n in nodes if n.role in ("panel", "grouping") and n.name}
    where = f"{model} {page}"
    for n in nodes:
        if n.role not in FIELDS + TABLES + TREES:
            continue
        name = n.name.strip()
        names.append(f"{where}: {n.role} '{name}'" + (f" showing '{n.text}'"
                                                      if n.role in FIELDS else ""))
        if not name:
            problems.append(f"{where}: a {n.role} at {n.box} has no name")
            continue
        if n.role in TREES and name == "Pages":
            continue
        if n.role in TABLES:
            parts = name.split(": ")
            if not all(p in places for p in parts):
                problems.append(f"{where}: the table is named '{name}', which no tab or page shows")
            continue
        base = re.sub(r" \(\d+\)$", "", name)
        if base in namers:
            continue
        if n.role == "text" and name == n.text.strip():
            continue  # a read-only heading named by its own text
        problems.append(f"{where}: a {n.role} showing '{n.text}' is named '{name}', which no "
                        f"label beside it shows" + (" (its group box's caption)"
                                                    if name in groups else ""))


def focus_went(j, events, mark):
    """The object the keyboard went to last since the mark, as the program tells a screen reader
    (its focus events): (role, box), or None while none came."""
    went = [e for e in events.since(mark) if e.member == "Focus" or
            (e.member == "StateChanged" and e.detail == "focused" and str(e.data) == "1")]
    for event in reversed(went):
        got = H.Accessible(j, event.sender, event.path)
        try:
            role = got.role()
            # A window or frame the keyboard passes through on its way is no place it stays.
            if role not in ("frame", "internal frame", "window", "filler", "panel"):
                return role, got.extents()
        except H.dbus.DBusException:
            continue
    return None


def inside(box, outer):
    x, y, w, h = box
    ox, oy, ow, oh = outer
    return ox <= x + w // 2 < ox + ow and oy <= y + h // 2 < oy + oh


def leave_tables(j, events, main, model, page, tree_item, problems):
    """Each table of the page is left by Ctrl+Tab from a cell and by Tab from its last cell: the
    keyboard goes to an object outside the table, as the program tells a screen reader."""
    nodes = main.texts()
    for table in [n for n in nodes if n.role in TABLES and n.name != "Pages"]:
        tx, ty, tw, th = table.box
        headers = [n for n in nodes if n.role.endswith("column header") and
                   tx <= n.box[0] < tx + tw and ty <= n.box[1] < ty + th]
        safe = [h for h in headers if h.text in SAFE_COLUMNS]
        if not safe:
            problems.append(f"{model} {page}: the table '{table.name}' has no column to click "
                            f"(its headers: {[h.text for h in headers]})")
            continue
        hx, hy, hw, hh = safe[0].box
        rows = sorted({n.box[1] for n in nodes if n.role in ("table cell", "cell") and
                       hx <= n.box[0] + n.box[2] // 2 < hx + hw and n.box[1] > hy})
        if len(rows) < 3:
            problems.append(f"{model} {page}: the table '{table.name}' shows fewer than 3 rows")
            continue
        # A cell not yet current each time: a click on the current one opens its editor.
        for row, keys, how in ((rows[1], ["Ctrl+Tab"], "Ctrl+Tab"),
                               (rows[2], ["Ctrl+End", "Tab"], "Tab from its last cell")):
            cell = (hx + hw // 2, row + 6)
            # The keyboard to the page tree first: the click on the cell gives it to the table.
            P.click_text(j, main, tree_item, role="tree item", cells=False)
            H.pause(0.6)  # the tree's next click is no double click
            mark = events.mark()
            j.click(*cell)
            try:
                H.wait_until(lambda: (lambda f: f and inside(f[1], table.box))(
                    focus_went(j, events, mark)), f"'{table.name}' to take the keyboard at a "
                                                  f"click on a cell")
            except H.JourneyFailure as e:
                heard = [(v.member, v.detail, v.data) for v in events.since(mark)][-12:]
                raise H.JourneyFailure(f"{e}; the focus went to {focus_went(j, events, mark)}; "
                                       f"the bus heard {heard}")
            mark = events.mark()
            for key in keys:
                j.key(key)
            try:
                landed = H.wait_until(lambda: (lambda f: f if f and not inside(f[1], table.box)
                                               else None)(focus_went(j, events, mark)),
                                      f"the keyboard to leave '{table.name}' by {how}", bound=5)
                print(f"  {model} {page}: {how} leaves '{table.name}' for a {landed[0]} at "
                      f"{landed[1]}")
            except H.JourneyFailure:
                main.shot(f"stays-{model}-{page}-{how}".replace(" ", "-"))
                problems.append(f"{model} {page}: {how} keeps the keyboard in '{table.name}'")
            H.pause(0.6)  # the next click on the same cell is no double click


def walk(j, events, kanterix, model, names, problems):
    main = kanterix.window
    items = H.wait_until(lambda: [n.text for n in main.texts(cells=False)
                                  if n.role == "tree item"] or None, "the page tree's nodes")
    for page in items:
        j.step(f"{model}: the page '{page}'")
        P.click_text(j, main, page, role="tree item", cells=False)
        H.pause(0.3)
        tabs = [n.text for n in main.texts(cells=False) if n.role == "page tab"]
        for tab in tabs or [None]:
            if tab:
                P.click_text(j, main, tab, role="page tab", cells=False)
            shown = f"{page}: {tab}" if tab else page
            main.shot(f"{model}-{shown}".replace(" ", "-").replace(":", ""))
            check_page(j, main, model, shown, names, problems)
            leave_tables(j, events, main, model, shown, page, problems)
            kanterix.activate()


def journey(j):
    names, problems = [], []
    events = H.BusEvents(j)
    program = j.program_folder(j.built("app/Kanterix"), shipped=("Language", "DefaultConfig"))
    for model, device, image in (("HX3", P.Kanterix.DEVICE_HX3, PN.hx3_panel()),
                                 ("HX2", P.Kanterix.DEVICE_HX2, PN.hx2_seal(PN.hx2_panel()))):
        if model == "HX3":
            # Every channel on: all groups of the CMS page show.
            image[1] = image[7040] = 1
            image[2] = image[7041] = 1
        j.step(f"Kanterix's {model} editor with a panel's configuration")
        panel, device_path, _ = PN.start_panel(j, model.lower(), image, name=f"panel-{model}")
        kanterix = P.Kanterix(j, program)
        kanterix.open_on_panel(device_path, device)
        kanterix.activate()
        kanterix.read_panel(f"{model}-read")
        walk(j, events, kanterix, model, names, problems)
        kanterix.exit()
        kanterix.wait_exit()
        panel.end()
    with open(os.path.join(j.artefacts, "names.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    print(f"{len(names)} fields, tables and trees read")
    H.check(not problems, f"{len(problems)} problems:\n" + "\n".join(problems))


if __name__ == "__main__":
    sys.exit(H.main("field_names", journey))
