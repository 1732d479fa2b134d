"""What Kanterix's actions make of a value still being typed: every action that reads an editor
window (Write F6, Save F5, Save As, Report) is given with an editor left open in it, once holding
a text the field refuses and once a text it takes, for every kind of editor the windows have: a
number cell and a text cell of the zone tables (the class library's grid), the zone dialog, a
number field of a page, a hidden field (the HX3's GPRS password) and a user's hidden code cell,
in the HX3 and the HX2 editors, the keys typed as a person types them; the HX2's report is
asked for by its button (Report) and by File, Print Report (Print). A refused text stops the
action with its box, which names the field by the label (or column) the user reads it under and,
for a hidden field, its letter but never its value (neither in the box nor on the accessibility
bus); nothing reaches the panel or the file, and no "Configuration was sent" is said; the text
stays in its editor, where the user mends it and gives the action again, which then takes it:
the panel, the file or the report holds what was typed. The table of action x editor is kept
among the artefacts (outcomes.txt) and printed. Kanterix asks nothing at Close and Exit; an
editor left open with a refused text there ends with its window, without a box."""

import os
import re
import sys
from fractions import Fraction

import harness as H
import hx2_report_preview as R
import panels as PN
import programs as P

ZONE = 3
HX3_SPEED, HX2_SPEED = 832 + 2 * (ZONE - 1), 784 + 2 * (ZONE - 1)
HX3_PASSWORD = (236, 30)
HX3_BATTERY = 7172
HX2_ENTRY_DELAY = 337
SECRET = "Geheim"  # the start of every password typed: found anywhere, a password got out
SHORT = {"Write": "Wr", "Save": "Sv", "Save As": "SA", "Report": "Rp",
         "Print": "Pr"}  # in the texts taken
FILE_PRINT_REPORT = 6  # File's lines: Open, Close, Save, Save As, Read, Write, Print Report, Exit


def battery_word(milliamps):
    """The battery current as the panel keeps it: the product with 0.06 as a double holds it,
    cut to a whole number."""
    return int(Fraction(milliamps) * Fraction(0.06))


def hx3_image():
    image = PN.hx3_panel()
    image[HX3_SPEED:HX3_SPEED + 2] = (321).to_bytes(2, "little")
    image[1] = image[7040] = 1  # the primary channel GPRS: its settings show
    PN.put_text(image, HX3_PASSWORD, "Anfang7")
    image[HX3_BATTERY:HX3_BATTERY + 2] = battery_word(500).to_bytes(2, "little")
    return image


def hx2_image():
    image = PN.hx2_panel()
    image[HX2_SPEED:HX2_SPEED + 2] = (321).to_bytes(2, "little")
    image[HX2_ENTRY_DELAY] = 20
    return PN.hx2_seal(image)


def word(image, at):
    return int.from_bytes(image[at:at + 2], "little")


class Outcomes:
    """The table: for each editor and action, what the refused and the taken text came to."""

    def __init__(self, j):
        self.j = j
        self.cells = {}
        self.editors, self.actions = [], []

    def note(self, editor, action, kind, what):
        if editor not in self.editors:
            self.editors.append(editor)
        if action not in self.actions:
            self.actions.append(action)
        self.cells.setdefault((editor, action), {})[kind] = what

    def write(self):
        lines = []
        for editor in self.editors:
            lines.append(editor)
            for action in self.actions:
                cell = self.cells.get((editor, action))
                if cell:
                    lines.append(f"  {action:8} refused: {cell.get('refused', 'n/a')}")
                    lines.append(f"  {'':8} valid:   {cell.get('valid', 'n/a')}")
        text = "\n".join(lines) + "\n"
        with open(os.path.join(self.j.artefacts, "outcomes.txt"), "w") as f:
            f.write(text)
        print(text)


class Road:
    """One Kanterix editor window with its panel, its file and the actions it takes."""

    def __init__(self, j, model, image, outcomes, events, program):
        self.j, self.model, self.outcomes, self.events = j, model, outcomes, events
        self.panel, device, self.written = PN.start_panel(j, model, image, name=f"panel-{model}")
        self.kanterix = P.Kanterix(j, program)
        self.main = self.kanterix.window
        self.kanterix.open_on_panel(device, P.Kanterix.DEVICE_HX3 if model == "hx3"
                                    else P.Kanterix.DEVICE_HX2)
        self.kanterix.activate()
        self.kanterix.read_panel(f"{model}-read")
        self.saved = os.path.join(j.home, f"{model} Büro Süd.tcfg")
        self.count = 0
        self.dialog = None  # the zone dialog, while it is open
        # Save (F5) writes the file the editor shows: one chosen first, with nothing open.
        self.kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
        P.answer_file_dialog(j, self.main, self.saved)
        H.wait_file(self.saved, "the first save")

    def others(self):
        return [self.dialog] if self.dialog and self.dialog.mapped() else []

    # ---- the actions: each returns what the panel, the file or the report got --------------

    def act(self, action, give, refused, mark):
        """Gives the action; `refused` is the box's expected text (a regular expression), or
        None for a text the field takes."""
        j, main = self.j, self.main
        self.count += 1
        tag = f"{self.model}-{self.count:02d}-{action.lower().replace(' ', '-')}"
        if action == "Write":
            if os.path.exists(self.written):
                os.remove(self.written)
            give()
            if refused:
                return self.refusal(tag, refused, mark, lambda: os.path.exists(self.written))
            P.acknowledge(j, main, tag, bound=60, says="Configuration was sent",
                          exclude=self.others())
            H.wait_file(self.written, "the panel's written image", process=self.panel)
            return PN.read_file(self.written)
        if action == "Save":
            kept = P.file_bytes(self.saved)
            give()
            if refused:
                return self.refusal(tag, refused, mark, lambda: P.file_bytes(self.saved) != kept)
            H.wait_until(lambda: P.file_bytes(self.saved) not in (kept, None),
                         "Save (F5) to write the file")
            return PN.read_tcfg(self.j, self.model, self.saved)
        if action == "Save As":
            path = os.path.join(j.home, f"{tag}.tcfg")
            give()
            if refused:
                return self.refusal(tag, refused, mark, lambda: os.path.exists(path))
            P.answer_file_dialog(j, main, path, exclude=self.others())
            H.wait_file(path, "the file saved as")
            self.saved = path  # what Save writes from now on
            return PN.read_tcfg(self.j, self.model, path)
        if action in ("Report", "Print"):
            if refused:
                give()
                return self.refusal(tag, refused, mark, lambda: any(
                    "Report Preview" in j.title_of(w) for w in j.top_windows()))
            preview, icons = R.open_preview(j, main, give)
            pdf = os.path.join(j.home, f"{tag}.pdf")
            R.save_pdf(j, main, preview, icons, pdf)
            text = H.read_whole(pdf, "the report's PDF", lambda path: H.run_tool(
                ["pdftotext", "-layout", path, "-"], "reading the report's PDF").decode())
            preview.shot(tag)
            preview.click((icons[-1][0] + icons[-1][1]) // 2, 14)  # Close
            preview.wait_gone()
            return text
        raise H.JourneyFailure(f"no action {action}")

    def refusal(self, tag, says, mark, happened):
        """The box that refuses: read, answered; then nothing happened (no write, no file, no
        preview), and neither the box nor anything said on the accessibility bus holds a
        password."""
        box = P.acknowledge(self.j, self.main, tag, says=says, exclude=self.others())
        H.check(SECRET not in box.said, f"the refusal says the password: '{box.said}'")
        leaked = [e for e in self.events.since(mark) if any(SECRET in s for s in e.strings)]
        H.check(not leaked, f"the accessibility bus carried a password: {leaked[:3]}")
        H.pause(1.0)  # a send or save that followed the box would have begun by now
        H.check(not happened(), f"{tag}: the action went on after its refusal")
        titles = [self.j.title_of(w) for w in self.j.top_windows()]
        H.check(not any("Progress" in t for t in titles), f"{tag}: a write began after its "
                                                           f"refusal")
        return box

    def case(self, editor, action, give, open_editor, refused_text, says, valid, check,
             mend=None):
        """The action with a refused text open in the editor, then with the text mended there
        (`mend` gives the editor the keyboard again where the box took it elsewhere); without a
        refused text, with the valid text typed into the editor freshly opened. `check(got,
        valid)` says whether what the action wrote holds the valid text."""
        j = self.j
        name = f"{self.model.upper()} {editor}"
        j.step(f"{name}: {action} with '{refused_text or valid}' open")
        mark = self.events.mark()
        open_editor()
        if refused_text:
            j.type(refused_text)
            box = self.act(action, give, says, mark)
            self.outcomes.note(name, action, "refused",
                               "stopped, nothing " + ("sent" if action == "Write" else "made")
                               + "; the box: " + " / ".join(box.said.splitlines()))
            # The box gave the keyboard back to the editor; a desktop without a window manager
            # leaves no window active behind a box: the window is clicked, as a person does.
            if mend:
                mend()
            else:
                self.kanterix.activate()
            j.key("Ctrl+a")
        j.type(valid)
        got = self.act(action, give, None, mark)
        H.check(check(got, valid), f"{name}, {action}: '{valid}' typed into the open editor is "
                                   f"not what was taken")
        where = {"Write": "the panel", "Report": "the report"}.get(action, "the file")
        self.outcomes.note(name, action, "valid", f"taken: {where} holds {valid!r}")

    def end(self):
        self.panel.end()


def save_as_by_keys(j):
    """File, Save As..., by the keys a person uses for them (Alt+F, A)."""
    j.key("Alt+f")
    j.wait_popup().wait_drawn()
    j.key("a")


def given_by(road, action):
    """How the action is given from the main window: its key or its menu item's keys."""
    j = road.j
    return {"Write": lambda: j.key("F6"),
            "Save": lambda: j.key("F5"),
            "Save As": lambda: save_as_by_keys(j),
            "Report": lambda: P.click_text(j, road.main, "Report", role="push button",
                                           cells=False),
            "Print": lambda: file_menu(road, FILE_PRINT_REPORT)}[action]


def file_menu(road, item):
    """Clicks an item of the main window's File menu. A number hint below the open editor is a
    pop-up too: the menu is the pop-up that shows its lines. From the zone dialog the click
    on the caption takes the keyboard from its field, which may refuse its text there: the box
    that says so closes the menu, and is read as the action's refusal."""
    j, main = road.j, road.main
    left, right = P.menu_bar_words(main, 1)[0]
    main.click((left + right) // 2, 9)

    looked = {}

    def menu_or_box():
        for w in reversed(j.top_windows(popups=True)):
            try:
                rows = [r for r in H.Window(j, w).text_rows() if r[1] - r[0] >= 3]
            except Exception:  # gone meanwhile (a hint)
                continue
            if len(rows) >= 7:  # a greyed line (the HX3's Print Report) is not read
                # A menu still being drawn on a busy machine shows its lines where they were a
                # moment ago: two looks must agree.
                settled = looked.get(w.id) == rows
                looked[w.id] = rows
                return (H.Window(j, w), rows) if settled else None
        if road.others() and [w for w in j.top_windows() if w.id != main.id and
                              all(w.id != o.id for o in road.others())]:
            return "box"
        return None

    found = H.wait_until(menu_or_box, "the File menu to open (or a box to refuse a text)")
    if found == "box":
        return
    menu, rows = found
    top, bottom = rows[item]
    menu.click(24, (top + bottom) // 2)
    menu.wait_gone()


def clicked_on_tool_bar(road, action):
    """The action clicked on the main window's tool bar (Save As: its File menu) from another
    window (the zone dialog): the click takes the keyboard from that window."""
    if action == "Save As":
        return lambda: file_menu(road, P.Kanterix.FILE_SAVE_AS)
    caption = {"Write": "Write [F6]", "Save": "Save File [F5]"}[action]
    return lambda: P.click_text(road.j, road.main, caption, role="push button", cells=False)


def cell_opener(road, page, tab, shown, then=None):
    """Clicks the cell showing `shown` (on the page and tab), waits past the double-click
    interval (a later click there is no double click) and leaves the keys to open its editor;
    `then` is a key given after the click (Right: to the cell beside it)."""
    def open_cell():
        j, main = road.j, road.main
        road.kanterix.activate()
        page()
        if tab:
            P.click_text(j, main, tab, role="page tab", cells=False)
        node = P.wait_shown(main, shown())
        j.click(*node.centre())
        H.pause(0.6)
        if then:
            j.key(then)
    return open_cell


def field_opener(road, page, label):
    """Clicks into the field beside its label; it takes the keyboard."""
    def open_field():
        j, main = road.j, road.main
        road.kanterix.activate()
        page()
        nodes = P.wait_shown(main, label, role="label", cells=False) and main.texts(cells=False)
        labels = [n for n in nodes if n.role == "label" and n.text == label]
        _, y, _, h = labels[0].box
        fields = [n for n in nodes if n.role in ("text", "password text", "entry") and
                  n.box[0] > labels[0].box[0] and n.box[1] <= y + h // 2 <= n.box[1] + n.box[3]]
        H.check(fields, f"no field beside '{label}'")
        j.click(*fields[0].centre())
        H.wait_until(lambda: any(n.focused and n.box == fields[0].box
                                 for n in main.texts(cells=False)),
                     f"the field '{label}' to take the keyboard")
        j.key("Ctrl+a")
    return open_field


class Shown:
    """What a cell shows now: the value the editor took last."""

    def __init__(self, text, unit=""):
        self.text, self.unit = text, unit

    def __call__(self):
        return self.text + self.unit

    def took(self, check):
        def taken(got, valid):
            ok = check(got, valid)
            if ok:
                self.text = valid
            return ok
        return taken


def hx3_road(j, outcomes, events, program):
    road = Road(j, "hx3", hx3_image(), outcomes, events, program)
    k, main = road.kanterix, road.main
    inputs = lambda: k.show_page(2)
    speed = Shown("321", "ms")
    alarm = Shown(PN.HX3_ZONE_TEXTS[ZONE - 1])
    speeds = iter(range(2100, 9000, 100))
    actions = ("Write", "Save", "Save As")
    for action in actions:
        give = given_by(road, action)
        road.case("Inputs: Speed cell", action, give,
                  cell_opener(road, inputs, "Settings", speed), "70000",
                  r'Speed: "70000" is out of range: this number goes from 0 to 65535\.',
                  str(next(speeds)), speed.took(lambda img, v: word(img, HX3_SPEED) == int(v)))
        road.case("Inputs: Alarm text cell", action, give,
                  cell_opener(road, inputs, "Message", alarm), "Einbruch Ω",
                  r"Alarm text: Code page windows-1252 of this desktop has no place for these "
                  r"letters of \"Einbruch Ω\": Ω\nThe text was not taken\.",
                  f"Einbruch {SHORT[action]} Süd",
                  alarm.took(lambda img, v: PN.field_text(img, PN.hx3_zone_alarm(ZONE)) == v))
        road.case("System Options: Battery Charging Current (mA) field", action, give,
                  field_opener(road, lambda: k.show_page(0), "Battery Charging Current (mA)"),
                  "70000", r'Battery Charging Current \(mA\): "70000" is out of '
                           r"range: this number goes from 100 to 2000\.",
                  str(600 + 100 * actions.index(action)),
                  lambda img, v: word(img, HX3_BATTERY) == battery_word(int(v)))
        road.case("CMS Reporting: GPRS Password field (hidden)", action, give,
                  field_opener(road, lambda: k.show_page(4), "Password"), SECRET + "Ω42",
                  r"The panel keeps its texts in code page windows-1252 of this desktop, which "
                  r"has no place for these letters:\nPassword: Ω\nNothing was written\.",
                  SECRET + SHORT[action] + "42",
                  lambda img, v: PN.field_text(img, HX3_PASSWORD) == v)
        # A hidden code cell takes digits only (the row's telephone clicked, Right to the code):
        # nothing it holds can be refused.
        road.case("Users: User Code cell (hidden)", action, give,
                  cell_opener(road, lambda: k.show_page(1), None,
                              lambda: PN.HX3_USERS[0][1], then="Right"),
                  None, None, {"Write": "9164", "Save": "9264", "Save As": "9364"}[action],
                  lambda img, v: PN.field_text(img, PN.hx3_user_code(1)) == v)
    # The zone dialog over the editor: the action clicked on the main window's tool bar.
    for action in ("Write", "Save", "Save As"):
        opener = zone_dialog_opener(road, speed)
        road.case("Zone dialog: Zone Speed field", action, clicked_on_tool_bar(road, action),
                  opener, "1e3",
                  r'Zone Speed: "1e3" is no number: "e" is no part of one\.',
                  str(next(speeds)), speed.took(lambda img, v: word(img, HX3_SPEED) == int(v)),
                  mend=lambda: dialog_field(road))
        close_zone_dialog(road)
    return road, speed


def dialog_field(road):
    """The zone dialog's speed field, clicked: it takes the keyboard."""
    j = road.j
    road.dialog.click(10, 10)
    road.dialog.wait_focus()
    fields = H.wait_until(lambda: [n for n in road.dialog.texts(cells=False)
                                   if n.role == "text" and n.name == "Zone Speed"],
                          "the zone dialog's field named 'Zone Speed'")
    j.click(*fields[0].centre())
    H.wait_until(lambda: any(n.focused for n in road.dialog.texts(cells=False)
                             if n.name == "Zone Speed"), "the zone dialog's speed field to take "
                                                         "the keyboard")


def zone_dialog_opener(road, speed):
    def open_dialog():
        j, main = road.j, road.main
        road.kanterix.activate()
        road.kanterix.show_page(2)
        P.click_text(j, main, "Settings", role="page tab", cells=False)
        # The zone's number opens its dialog.
        cell = P.table_cells(main, [speed()], ["Zn"])[speed()]["Zn"]
        j.click(*H.centre(cell))
        if not road.dialog or not road.dialog.mapped():
            road.dialog = j.wait_window(rf"Zone {ZONE} Settings", exclude=[main])
        dialog_field(road)
        j.key("Ctrl+a")
    return open_dialog


def close_zone_dialog(road):
    if road.dialog and road.dialog.mapped():
        road.dialog.click(10, 10)
        road.dialog.wait_focus()
        road.j.key("Escape")
        road.dialog.wait_gone()
    road.dialog = None


def hx2_road(j, outcomes, events, program):
    road = Road(j, "hx2", hx2_image(), outcomes, events, program)
    main = road.main
    inputs = lambda: P.click_text(j, main, "Inputs", role="tree item", cells=False)
    system = lambda: P.click_text(j, main, "System Options", role="tree item", cells=False)
    speed = Shown("321")
    alarm = Shown(PN.HX2_ZONE_TEXTS[ZONE - 1])
    speeds = iter(range(3100, 9000, 100))
    delays = {"Write": "141", "Save": "152", "Save As": "163", "Report": "197", "Print": "208"}
    codes = {"Write": "9164", "Save": "9264", "Save As": "9364"}
    for action in ("Write", "Save", "Save As", "Report", "Print"):
        give = given_by(road, action)
        report = action in ("Report", "Print")
        road.case("Inputs: Speed cell", action, give,
                  cell_opener(road, inputs, "Parameters", speed), "70000",
                  r'Speed: "70000" is out of range: this number goes from 0 to 65535\.',
                  str(next(speeds)),
                  speed.took((lambda txt, v: v in txt) if report else
                             (lambda img, v: word(img, HX2_SPEED) == int(v))))
        road.case("Inputs: Alarm text cell", action, give,
                  cell_opener(road, inputs, "Messages", alarm), "Alarm Ω",
                  r"Alarm text: Code page windows-1252 of this desktop has no place for these "
                  r"letters of \"Alarm Ω\": Ω\nThe text was not taken\.",
                  f"Alarm {SHORT[action]} Tür",
                  alarm.took((lambda txt, v: v in txt) if report else
                             (lambda img, v: PN.field_text(img, PN.hx2_zone_alarm(ZONE)) == v)))
        road.case("System Options: Entry Delay (s) field", action, give,
                  field_opener(road, system, "Entry Delay (s)"), "300",
                  r'Entry Delay \(s\): "300" is out of range: this number goes from 0 '
                  r"to 255\.", delays[action],
                  (lambda txt, v: re.search(rf"\b{v}\b", txt) is not None) if report else
                  (lambda img, v: img[HX2_ENTRY_DELAY] == int(v)))
        # The report shows no code: a code typed is checked where it is kept.
        if action in codes:
            road.case("Users: User Code cell (hidden)", action, give,
                      cell_opener(road, lambda: P.click_text(j, main, "Users", role="tree item",
                                                             cells=False), None,
                                  lambda: PN.HX2_USERS[0][0], then="Right"),
                      None, None, codes[action],
                      lambda img, v: PN.field_text(img, PN.hx2_user_code(1)) == v)
    return road, speed


def close_with_refused_text(j, road, opener, how):
    """Close or Exit with a refused text in an open cell: Kanterix asks nothing, and the window
    goes without a box; the file keeps what it held."""
    j.step(f"{road.model.upper()}: {how} with a refused text in an open cell")
    kept = P.file_bytes(road.saved)
    mark = road.events.mark()
    opener()
    j.type("70000")
    road.main.shot(f"{how.lower()}-with-refused-text")
    if how == "Close":
        road.kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_CLOSE)
        H.wait_until(lambda: road.main.title() == "Kanterix", "the editor window to close")
        H.pause(1.0)
        boxes = [j.title_of(w) for w in j.top_windows() if w.id != road.main.id]
        H.check(not boxes, f"a box showed at Close: {boxes}")
    else:
        road.kanterix.exit()
        road.kanterix.wait_exit()
    H.check(P.file_bytes(road.saved) == kept, f"{how} changed the file {road.saved}")
    said = [e for e in road.events.since(mark) if any("out of range" in t for t in e.strings)]
    H.check(not said, f"{how} said a refusal: {said[:2]}")
    road.outcomes.note(f"{road.model.upper()} Inputs: Speed cell", how, "refused",
                       "no question: the window goes without a box, the file unchanged")


def journey(j):
    outcomes = Outcomes(j)
    events = H.BusEvents(j)
    program = j.program_folder(j.built("app/Kanterix"), shipped=("Language", "DefaultConfig"))
    road, speed = hx3_road(j, outcomes, events, program)
    close_with_refused_text(j, road, cell_opener(road, lambda: road.kanterix.show_page(2),
                                                 "Settings", speed), "Close")
    road.kanterix.exit()
    road.kanterix.wait_exit()
    road.end()
    road, speed = hx2_road(j, outcomes, events, program)
    inputs = lambda: P.click_text(j, road.main, "Inputs", role="tree item", cells=False)
    close_with_refused_text(j, road, cell_opener(road, inputs, "Parameters", speed), "Exit")
    road.end()
    outcomes.write()


if __name__ == "__main__":
    sys.exit(H.main("open_editor_actions", journey))
