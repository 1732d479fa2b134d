"""How the journeys work the programs' windows: what a person clicks and types in Lexmill and in
Kanterix, found on the screen as that person finds it (a menu by its words, a table's current
cell by its colour, a menu item by its line of text)."""

import os
import re
import shutil
import struct

import harness as H


def wait_program_icon(window, frame_colour, what):
    """Waits until the window carries the program's own icon at every size window managers ask
    for (its frame colour at the left edge of each), not the toolkit's default one."""
    sizes = {(n, n) for n in (16, 24, 32, 48, 64)}

    def ours():
        icons = window.icons()
        return sizes <= set(icons) and all(
            H.color_near(icons[k].getpixel((k[0] // 16, k[0] // 2)), frame_colour, 24)
            for k in sizes)
    H.wait_until(ours, f"{what}'s own window icon")


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def installed(j, program, into):
    """The program as a package installs it: <prefix>/bin/<program> beside
    <prefix>/share/kanterix with the shipped folders."""
    prefix = os.path.join(j.out_dir, into)
    executable = j.program_folder(j.built(program), into=os.path.join(into, "bin"))
    share = os.path.join(prefix, "share", "kanterix")
    os.makedirs(share, exist_ok=True)
    for sub in ("Language", "DefaultConfig"):
        source = os.path.join(j.build, "app", sub)
        if os.path.isdir(source) and not os.path.isdir(os.path.join(share, sub)):
            shutil.copytree(source, os.path.join(share, sub))
    return executable


def write_lng(path, languages, entries, encoding="cp1252"):
    """Writes a language file as an outside writer would: languages [name], entries [(key,
    [text per language])], the texts in the code page given."""
    def string(text):
        data = text.encode(encoding)
        return struct.pack("<i", len(data)) + data

    out = struct.pack("<i", len(languages)) + b"".join(string(n) for n in languages)
    out += struct.pack("<i", len(entries))
    for key, texts in entries:
        out += string(key) + b"".join(string(t) for t in texts)
    with open(path, "wb") as f:
        f.write(out)


def read_lng(path, encoding="cp1252"):
    """A language file as an outside reader sees it: (languages, {key: [texts]}), in the ANSI
    code page (Windows-1252 unless another is given)."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def int32():
        nonlocal at
        H.check(at + 4 <= len(data), f"{path} ends inside a number at byte {at}")
        (value,) = struct.unpack_from("<i", data, at)
        at += 4
        return value

    def string():
        nonlocal at
        n = int32()
        H.check(0 <= n <= 255 and at + n <= len(data), f"{path}: bad string at byte {at - 4}")
        text = data[at:at + n].decode(encoding)
        at += n
        return text

    languages = [string() for _ in range(int32())]
    entries = {}
    for _ in range(int32()):
        key = string()
        entries[key] = [string() for _ in languages]
    H.check(at == len(data), f"{path} holds {len(data) - at} bytes after its entries")
    return languages, entries


def menu_bar_words(window, count=1):
    """The captions of a window's menu bar, as runs of dark pixels, left to right, once it shows
    at least `count` of them, two looks in a row find the same and each lies on its caption as
    the program lays the bar out (its accessible items): a bar laid out anew (a child window
    maximised or closed) is drawn a moment after the program moved its captions, and a click
    aimed at the old picture falls beside them. A maximised child window's icon in the bar's
    left corner is no caption: captions are grey, icons have colour."""
    last, seen = [], {"look": "nothing was looked at"}

    def words():
        image = window.shot()
        found = [run for run in H.dark_runs(image, (0, 0, image.size[0], 18))
                 if not H.colourful(image, (run[0], 0, run[1] + 1, 18))]
        settled = found == last
        last[:] = found
        if not settled:
            seen["look"] = "the bar's picture changed between the last two looks"
            return None
        if len(found) < count:
            seen["look"] = f"the bar showed {len(found)} captions"
            return None
        items = window.menu_items()
        seen["items"] = items
        # The buttons of a maximised child window at the bar's right end are no captions either.
        found = [run for run in found if items and run[0] <= items[-1][1][1]]
        if len(items) != len(found) or any(not a <= left <= right <= b
                                           for (left, right), (_, (a, b)) in zip(found, items)):
            seen["look"] = ("the program told no items of its bar" if not items else
                            "the captions drawn did not lie on the items the program told")
            return None
        window.captions = [name for name, _ in items]
        return found

    try:
        return H.wait_until(words, f"a menu bar of at least {count} captions")
    except H.JourneyFailure as e:
        raise H.JourneyFailure(f"{e}: at the last look {seen['look']}; drawn at {last}, laid "
                               f"out as {seen.get('items', 'not read')}")


def click_caption(j, window, bar_index, exclude=()):
    """Clicks the bar_index-th caption of the window's menu bar once it is ready and returns the
    menu that opens; the click must open it the first time, or the journey fails naming it."""
    left, right = menu_bar_words(window, bar_index + 1)[bar_index]
    window.click((left + right) // 2, 9)
    try:
        return j.wait_popup(exclude=exclude)
    except H.PopupFlashed:
        raise
    except H.JourneyFailure as e:
        window.shot("menu-not-opened")
        raise H.JourneyFailure(f"a click on the caption '{window.captions[bar_index]}' of the "
                               f"menu bar of '{window.title()}' opened nothing: {e}")


def choose(j, window, bar_index, item_index, exclude=(), close=True, threshold=128):
    """Clicks the bar_index-th caption of the window's menu bar and the item_index-th line of
    the menu that opens (separators are no lines); waits for the menu to close unless told not
    to."""
    pick(j, click_caption(j, window, bar_index, exclude), item_index, close, threshold)


def menu_rows(menu, count, threshold=128):
    """The lines of text of a menu once it shows at least `count` of them; a threshold near
    white counts greyed items too. Once keys with modifiers have been typed the menu underlines
    its items' letters: a line of one or two pixels under a line of text is no item."""
    return H.wait_until(lambda: (lambda rows: rows if len(rows) >= count else None)(
        [row for row in menu.wait_drawn().text_rows(threshold=threshold)
         if row[1] - row[0] >= 3]),
        f"a menu of at least {count} items to show")


def pick(j, menu, item_index, close=True, threshold=128):
    """Clicks the item_index-th line of text of an open menu."""
    top, bottom = menu_rows(menu, item_index + 1, threshold)[item_index]
    menu.click(24, (top + bottom) // 2)
    if close:
        menu.wait_gone()


def answer_file_dialog(j, owner, path, exclude=(), pace=0.0):
    """Types a path into the file dialog that has opened over `owner` and presses Enter; a
    question about replacing the file is answered Yes. The path is typed at full speed, or with
    `pace` seconds between two keys (harness.Journey.type)."""
    dialog = j.wait_window(".+", exclude=[owner, *exclude])
    dialog.wait_focus()

    def done():
        if not dialog.mapped():
            return True
        for w in reversed(j.top_windows()):
            if w.id not in (owner.id, dialog.id) and w.id not in {e.id for e in exclude}:
                return H.Window(j, w)
        return None

    # The dialog is ready once drawn with its name field holding the program's own keyboard focus
    # (not only the X server's). The path is typed once, read back as a person looks at what they
    # typed, and taken with one Enter.
    def fields():
        return [n for n in dialog.texts(cells=False) if n.role in ("text", "entry")]

    dialog.wait_drawn()
    H.wait_until(lambda: any(n.focused for n in fields()),
                 "the file dialog's name field to have the keyboard focus")
    j.key("Ctrl+a")
    j.type(path, pace)
    dialog.wait_drawn()
    try:
        H.wait_until(lambda: any(n.text == path and n.focused for n in fields()),
                     f"the file dialog's name field to hold {path}", bound=5)
    except H.JourneyFailure:
        dialog.shot("file-dialog-not-typed")
        raise H.JourneyFailure(
            f"the file dialog's name field holds "
            f"{[(n.text, 'focused' if n.focused else 'not focused') for n in fields()]} after "
            f"{path} was typed into it")
    j.key("Return")
    try:
        answer = H.wait_until(done, f"the file dialog to take {path}")
    except H.JourneyFailure as e:
        dialog.shot("file-dialog-not-taken")
        raise H.JourneyFailure(f"{e} at the first Enter; its name field holds "
                               f"{[n.text for n in fields()]}")
    # A box that shows while the file dialog is still going away (a loaded machine unmaps it a
    # moment late) is the program's answer to the file taken, not a question over the dialog:
    # the dialog stays under a question.
    if answer is not True and not j.stays_mapped(dialog, 0.5):
        answer = True
    if answer is not True:
        answer.wait_focus()
        answer.shot("replace-question")
        said = H.wait_until(answer.message, "the question over the file dialog to say something")
        H.check(os.path.basename(path) in said and "replace" in said.lower(),
                f"over the file dialog a box says '{said}' where the question whether to "
                f"replace {os.path.basename(path)} belongs")
        j.key("Alt+y")
        dialog.wait_gone()


# The paces a path is typed at into a file dialog: a person's (80 ms a key) and full speed.
TYPED_PACES = ((0.08, "at a person's pace", "langsam"), (0.0, "at full speed", "schnell"))


def typed_path_folders(j):
    """The two folders a journey types full paths into, in turn, made in a short private folder
    (a path typed at a person's pace takes a while): one of a long name with an umlaut, a space
    and a dash, and below it two of short names right above the file (`.../c/home/<file>`), where
    Qt's list left the last folder of the path selected beside the file typed after it (the old
    dialog then opened that folder at Enter, 18 times of 20)."""
    long_named = os.path.join(j.runtime, "Süd – Ablage")
    short_named = os.path.join(long_named, "c", "home")
    os.makedirs(short_named)
    return long_named, short_named


def typed_path_rounds(j):
    """How often a journey types a full path into a file dialog at each pace: 20 times; 5 on the
    German desktop (the twin, which meets the same dialog in its other words)."""
    return 20 if j.lang == "C.UTF-8" else 5


def acknowledge(j, owner, name, title=r"(?!Progress$).*", bound=H.STEP_BOUND, says=None,
                exclude=()):
    """Waits for the message box titled `title` (by default any window but a progress window)
    that opens over `owner` (and the windows of `exclude`, under it), reads what it says and
    answers it with Enter (its one button has the keyboard). With `says` (a regular expression
    matched against the whole message) a box that says anything else fails the journey before
    it is answered: a success where an error belongs, or the reverse. The box's picture is kept
    under `name`; returns the box, whose `said` holds its message."""
    box = j.wait_window(title, bound, exclude=[owner, *exclude])
    box.wait_focus()
    H.wait_until(lambda: box.text_rows(), "the message box to show its text")
    box.said = H.wait_until(box.message, f"the message box '{box.title()}' to say something")
    box.shot(name)
    if says is not None:
        H.check(re.fullmatch(says, box.said, re.S),
                f"the box '{box.title()}' says '{box.said}' where '{says}' belongs")
    j.key("Return")
    box.wait_gone()
    return box


def save_refused(j, owner, name, path, kept, reason, title=r"(?!Progress$).*"):
    """Waits for the box over `owner` that says the file could not be written and gives the
    system's reason, and answers it; the file holds `kept` (None: there is none). Where no box
    comes, a file that changed is the fault named: written on a disk that had no room for it."""
    try:
        acknowledge(j, owner, name, title=title,
                    says=rf"Cannot write file \"{re.escape(path)}\": {re.escape(reason)}\.")
    except H.JourneyFailure as e:
        now = file_bytes(path)
        if now == kept:
            raise
        if now is None:
            change = "removed"
        elif kept is None:
            change = f"made ({len(now)} bytes)"
        else:
            change = f"written over ({len(now)} bytes where {len(kept)} were)"
        raise H.JourneyFailure(f"{path} was {change} on a disk without room, and no box said "
                               f"that it could not be written: {e}")


def read_message(j, owner, title=r"(?!Progress$).*", bound=H.STEP_BOUND):
    """Waits for a message box over `owner` and returns it unanswered, with `said` set."""
    box = j.wait_window(title, bound, exclude=[owner])
    box.wait_focus()
    box.said = H.wait_until(box.message, f"the message box '{box.title()}' to say something")
    return box


def input_box(j, owner, text, exclude=()):
    """Answers an input box that has opened over `owner` with the text and Enter."""
    box = j.wait_window(".+", exclude=[owner, *exclude])
    box.wait_focus()
    j.key("Ctrl+a")
    j.type(text)
    j.key("Return")
    box.wait_gone()


class Lexmill:
    """Lexmill's main window: a search box above a table whose columns are the key and the
    languages, with the current cell in the selection colour."""

    MENU_OPEN, MENU_SAVE, MENU_EXIT = 1, 2, 4

    def __init__(self, j, executable, exclude=()):
        """Starts Lexmill; the windows of `exclude` (another Lexmill's) are not its window."""
        self.j = j
        self.process = j.start("Lexmill", [executable])
        self.window = j.wait_window("Lexmill", H.START_BOUND, process=self.process,
                                    exclude=exclude)
        wait_program_icon(self.window, (0x9a, 0x5a, 0x12), "Lexmill")
        # The search box: the white field at the left of the panel above the table.
        def search_box():
            image = self.window.shot()
            return H.color_box(image, (255, 255, 255), (0, 20, image.size[0] // 2, 100),
                               tolerance=2)

        self.search_box = H.wait_until(search_box, "Lexmill to show its search box")
        self.table_top = self.search_box[3] + 20
        self.window.click(*H.centre(self.search_box))
        self.window.wait_focus()

    def choose(self, item):
        choose(self.j, self.window, 0, item)

    def open(self, path):
        """Opens the file and waits until the table shows it, its first key the current row (the
        table of the file open before shows a current cell too): a click or a key given while
        the file loads goes where the loading then moves the keyboard."""
        first = next(iter(read_lng(path)[1]), None)
        self.choose(self.MENU_OPEN)
        answer_file_dialog(self.j, self.window, path)
        self.wait_current_key(first, f"Lexmill to show {path}, its first key '{first}' current")

    def save(self, path):
        """Saves under the path and waits until the file holds what was saved."""
        before = file_bytes(path)
        self.choose(self.MENU_SAVE)
        answer_file_dialog(self.j, self.window, path)
        H.wait_until(lambda: file_bytes(path) not in (before, None), f"Lexmill to write {path}")

    def current_cell(self):
        image = self.window.shot()
        w, h = image.size
        return H.color_box(image, H.HIGHLIGHT, (0, self.table_top, w, h), tolerance=12)

    def wait_current_moved(self, before, what):
        return H.wait_until(lambda: (lambda c: c if c and c != before else None)(
            self.current_cell()), what)

    def current_row(self):
        """The table's current row as Lexmill tells the desktop: the texts of its cells, left to
        right, and the current cell's box in the window (left, top, right, bottom); None while
        no one row is current."""
        gx, gy, _, _ = self.window.geometry()
        cells = [n for n in self.window.texts() if n.role in ("table cell", "cell")
                 and n.box[2] > 0 and n.box[3] > 0]
        current = [c for c in cells if c.focused] or [c for c in cells if c.selected]
        if not current or len({c.box[1] for c in current}) != 1:
            return None
        x, y, w, h = current[0].box
        row = sorted((c for c in cells if c.box[1] == y and c.box[3] == h), key=lambda c: c.box[0])
        return [c.text for c in row], (x - gx, y - gy, x - gx + w - 1, y - gy + h - 1)

    def find_key(self, key):
        """Types the key into the search box and waits until the table's current row is the
        key's, as the program says and as the screen shows it, in a picture that stands: the
        search moves the table at every letter typed, and a click aimed at an older picture
        lands on another row."""
        def fields():
            return [n for n in self.window.texts(cells=False) if n.role in ("text", "entry")]

        # Typed once the box shows it holds the keyboard, as a person waits for its cursor.
        self.window.click(*H.centre(self.search_box))
        H.wait_until(lambda: any(n.focused for n in fields()),
                     "Lexmill's search box to have the keyboard focus after a click into it")
        self.j.key("Ctrl+a")
        self.j.type(key)
        try:
            return self.wait_current_key(key, f"the table's current row to be the key '{key}'")
        except H.JourneyFailure as e:
            held = [(n.text, "focused" if n.focused else "not focused") for n in fields()]
            raise H.JourneyFailure(f"{e}; Lexmill's fields hold {held}")

    def wait_current_key(self, key, what):
        """Waits until the table's current row is the key's, as Lexmill tells the desktop and as
        the screen shows it, in a picture that stands; returns the current cell's box."""
        seen = {"look": "nothing was looked at"}

        def arrived():
            cell = self.current_cell()
            row = seen["row"] = self.current_row()
            if not cell or not row or not row[0] or row[0][0] != key:
                seen["look"] = ("the screen showed no current cell" if not cell else
                                "Lexmill told no one current row" if not row else
                                "the current row was another key's")
                return None
            _, (_, top, _, bottom) = row
            if abs(cell[1] - top) > 2 or abs(cell[3] - bottom) > 2:
                seen["look"] = (f"the row was current, but the screen showed the current cell "
                                f"at {cell}, the row's cell lying at rows {top} to {bottom}")
                return None  # the picture is not there yet
            stands = seen.get("cell") == cell
            seen["cell"] = cell
            seen["look"] = "the row was current and shown, but not yet in two looks alike"
            return cell if stands else None

        try:
            return H.wait_until(arrived, what)
        except H.JourneyFailure as e:
            self.window.shot("current-row")
            raise H.JourneyFailure(f"{e}; at the last look {seen['look']}; the current row holds "
                                   f"{seen.get('row')}, the screen shows the current cell at "
                                   f"{self.current_cell()}")

    def right(self):
        """Moves the current cell one column to the right (the table has the keyboard)."""
        before = self.current_cell()
        self.j.key("Right")
        return self.wait_current_moved(before, "the current cell to move right")

    def focus_table(self):
        cell = self.current_cell()
        H.check(cell, "the table shows no current cell")
        self.window.click(*H.centre(cell))
        return cell

    def clone_language(self, name):
        """Clones the current cell's language under a new name with the table's context menu."""
        cell = self.current_cell()
        self.window.click(*H.centre(cell), button=3)
        menu = self.j.wait_popup()
        # Delete entry, Add entry, Language functions >
        top, bottom = menu_rows(menu, 3)[2]
        menu.click(24, (top + bottom) // 2)
        submenu = self.j.wait_popup(exclude=[menu])
        submenu.shot("language-functions")
        pick(self.j, submenu, 1, close=False)  # Clone language as...
        input_box(self.j, self.window, name)

    def edit_current(self, text):
        """Types a new text into the current cell and confirms it with Enter."""
        cell = self.current_cell()
        self.j.type(text)
        # While the cell's editor is open the cell is not in the selection colour.
        H.wait_until(lambda: self.current_cell() != cell, "the cell's editor to open")
        self.j.key("Return")
        H.wait_until(lambda: self.current_cell() == cell, "the cell's editor to close")


class Kanterix:
    """Kanterix's main window: File, Settings, Devices, Update and Help in its menu bar, a tool
    bar of commands with their keys (Read F7, Write F6, Save F5), the device editor below."""

    BAR_FILE, BAR_SETTINGS, BAR_DEVICES = 0, 1, 2
    FILE_CLOSE, FILE_SAVE_AS = 1, 3
    DEVICE_HX2, DEVICE_HX3 = 0, 1

    def __init__(self, j, executable, before_window=None, arguments=()):
        """Starts Kanterix; `before_window(process)` answers what shows before its main window
        (and returns the windows it leaves, which are not the main window)."""
        self.j = j
        # The windows of other programs on the desktop (another Kanterix): none of them is a
        # window this one opens.
        self.others = []
        self.process = j.start("Kanterix", [executable, *arguments])
        left = before_window(self.process) if before_window else ()
        self.window = j.wait_window("Kanterix.*", H.START_BOUND, process=self.process,
                                    exclude=left)
        wait_program_icon(self.window, (0x1f, 0x4e, 0x79), "Kanterix")
        self.activate()

    def activate(self):
        """Gives the window the keyboard as a person's click does: on its status bar, where a
        click does nothing else."""
        _, _, w, h = self.window.geometry()
        self.window.click(w - 60, h - 8)
        self.window.wait_focus()

    def menu(self, bar_index, item_index=None):
        """Clicks a caption of the menu bar and, for a menu, one of its items. A caption without
        a menu (Settings, Update) opens a window, which is returned: the click must open it the
        first time, or the journey fails naming the caption."""
        if item_index is not None:
            choose(self.j, self.window, bar_index, item_index)
            return None
        left, right = menu_bar_words(self.window, bar_index + 1)[bar_index]
        self.window.click((left + right) // 2, 9)
        try:
            return self.j.wait_window(".+", exclude=[self.window, *self.others])
        except H.JourneyFailure as e:
            self.window.shot("caption-opened-nothing")
            raise H.JourneyFailure(f"a click on the caption '{self.window.captions[bar_index]}' "
                                   f"of the menu bar of '{self.window.title()}' opened no "
                                   f"window: {e}")

    def settings(self):
        """Opens the Settings dialog and waits until it has drawn itself: a dialog of fixed
        layout whose two boxes (port, language) show their arrows at their right ends, 41 and 89
        pixels from its top, and whose OK button's text lies 132 pixels from its top."""
        dialog = self.menu(self.BAR_SETTINGS)
        dialog.wait_focus()
        _, _, w, h = dialog.geometry()

        def near(rows, middle):
            return [r for r in rows if abs((r[0] + r[1]) // 2 - middle) <= 8]

        def drawn():
            arrows = dialog.text_rows((w - 30, 2, w - 8, h - 2))
            middle = dialog.text_rows((w // 2 - 12, 100, w // 2 + 12, h - 2))
            if near(arrows, 41) and near(arrows, 89) and near(middle, 132):
                return near(arrows, 41)[0], near(arrows, 89)[0], near(middle, 132)[0]
            return None

        *dialog.boxes, dialog.ok = H.wait_until(drawn, "the Settings dialog to draw itself")
        return dialog

    def drop_down(self, dialog, index):
        """Opens the list of one of the Settings dialog's boxes with its arrow; returns it."""
        top, bottom = dialog.boxes[index]
        _, _, w, _ = dialog.geometry()
        dialog.click(w - 29, (top + bottom) // 2)
        return self.j.wait_popup()

    def choose_language(self, dialog, index, language):
        """Picks the index-th language of the Settings dialog's list and waits for what a person
        waits for before going on: the list closed and the box showing the language (a click
        while the list is still open only closes it)."""
        pick(self.j, self.drop_down(dialog, 1), index, close=False)
        H.wait_until(lambda: not self.j.popups(), "the list of languages to close")
        wait_shown(dialog, language, cells=False)

    def exit(self):
        """File, Exit, by the keys a person uses for them (Alt+F, X)."""
        self.activate()
        self.j.key("Alt+f")
        self.j.wait_popup().wait_drawn()
        self.j.key("x")

    def wait_exit(self):
        """Waits for the program to end after Exit, as it ends when nothing went wrong."""
        self.process.wait_exit(H.STEP_BOUND, "Kanterix after Exit")
        H.check(self.process.popen.returncode == 0,
                f"Kanterix ended with status {self.process.popen.returncode} after Exit")

    def port_shown(self, name):
        """The port the Settings dialog shows (its first field), read and left with Escape."""
        dialog = self.settings()
        fields = H.wait_until(lambda: [n.text for n in dialog.texts(cells=False)
                                       if n.role in ("text", "entry")] or None,
                              "the Settings dialog's fields")
        dialog.shot(name)
        self.j.key("Escape")
        dialog.wait_gone()
        return fields[0]

    def set_port(self, path, after_ok=None):
        """Enters the device path in Settings and confirms with OK; `after_ok(dialog)` answers
        what shows before the dialog closes."""
        dialog = self.settings()
        # Into the port box's field, clicked first: the dialog gives the keyboard back to what had
        # it last. What the field shows is read before OK, as a person looks at it.
        top, bottom = dialog.boxes[0]

        def fields():
            return [n for n in dialog.texts(cells=False) if n.role in ("text", "entry")]

        dialog.click(40, (top + bottom) // 2)
        H.wait_until(lambda: any(n.focused for n in fields()),
                     "the port field to have the keyboard focus after a click into it")
        self.j.key("Ctrl+a")
        self.j.type(path)
        try:
            H.wait_until(lambda: any(n.text == path for n in fields()),
                         f"the port field to hold {path}", bound=5)
        except H.JourneyFailure:
            dialog.shot("settings-port-not-typed")
            raise H.JourneyFailure(f"the Settings dialog's fields hold "
                                   f"{[n.text for n in fields()]} after {path} was typed into "
                                   f"the port field")
        dialog.shot("settings-port")
        self.ok(dialog, after_ok)

    def ok(self, dialog, after_ok=None):
        """Clicks the Settings dialog's OK: the button in the middle of its lowest line."""
        top, bottom = dialog.ok
        _, _, w, _ = dialog.geometry()
        dialog.click(w // 2, (top + bottom) // 2)
        if after_ok:
            after_ok(dialog)
        dialog.wait_gone()

    def open_editor(self, device):
        # The open editor's item is greyed: it counts as a line too.
        choose(self.j, self.window, self.BAR_DEVICES, device, threshold=215)

    EDITOR_TITLES = {DEVICE_HX2: "HX2 configuration", DEVICE_HX3: "HX3 configuration",
                     2: "JQ8 configuration"}

    def open_on_panel(self, device_path, device):
        """Sets the port to the panel's device path in Settings and opens the model's editor."""
        self.set_port(device_path)
        self.open_editor(device)
        self.j.wait_window(rf"Kanterix - \[{self.EDITOR_TITLES[device]}\]", exclude=self.others)

    def read_panel(self, name):
        """Read (F7), and the box that says the configuration was received answered."""
        self.activate()
        self.j.key("F7")
        acknowledge(self.j, self.window, name, says="Configuration was received",
                    exclude=self.others)

    def write_panel(self, name):
        """Write (F6), and the box that says the configuration was sent answered."""
        self.activate()
        self.j.key("F6")
        acknowledge(self.j, self.window, name, bound=60, says="Configuration was sent",
                    exclude=self.others)

    # ---- the HX3 editor ----

    def tree_right(self):
        """The HX3 editor's page tree is as wide as its nodes: the x of its right frame line,
        found below its nodes (its inside is white, its frame and the page beside it are not)."""
        _, _, w, h = self.window.geometry()
        shot = self.window.shot().convert("RGB")
        y = h - 60
        return next((x for x in range(20, w) if shot.getpixel((x, y)) != (255, 255, 255)), 200)

    def page_left(self):
        """Where the editor's page begins: right of the page tree."""
        return self.tree_right() + 6

    def tree_rows(self):
        """The HX3 editor's page tree: System Options, Users, Inputs, Outputs, CMS Reporting,
        User Reporting, Status Event Summary, Bus Modules."""
        _, _, w, h = self.window.geometry()
        return H.wait_until(lambda: (lambda r: r if len(r) >= 8 else None)(
            self.window.text_rows((12, 60, self.tree_right() - 2, h - 40))),
            "the HX3 editor's page tree")

    def show_page(self, index):
        top, bottom = self.tree_rows()[index]
        self.window.click(60, (top + bottom) // 2)


class Grid:
    """A grid of an editor page as it shows: its header's captions give the columns, its lines
    of text the rows."""

    def __init__(self, window, box, columns):
        """`box`: where the grid lies in the window; `columns`: how many captions its header
        shows (waited for)."""
        self.window = window
        self.box = box

        def header():
            rows = window.text_rows(box)
            if len(rows) < 2:
                return None
            top, bottom = rows[0]
            words = H.dark_runs(window.shot(), (box[0], top, box[2], bottom + 1), gap=5)
            return (rows, words) if len(words) >= columns else None

        self.rows, self.columns = H.wait_until(header, f"a grid with {columns} columns")

    def cell(self, column, row):
        """The middle of a cell: column by its caption's index, row counted from 1."""
        left, right = self.columns[column]
        top, bottom = self.rows[row]
        return (left + right) // 2, (top + bottom) // 2


# ---- what the windows show, read through the accessibility interface ----------------------

def wait_shown(window, text, role=None, bound=H.STEP_BOUND, cells=True):
    """Waits until the window shows an object with exactly this text (of that role, when
    given) and returns the first one found (its box is where it lies on the screen)."""
    return H.wait_until(lambda: (lambda found: found[0] if found else None)(
        window.find(text, role, cells)), f"'{window.title()}' to show '{text}'", bound)


def click_text(j, window, text, role=None, button=1, cells=True):
    """Clicks the middle of what shows exactly this text, as a person aims at what they read."""
    node = wait_shown(window, text, role, cells=cells)
    j.click(*node.centre(), button=button)
    return node


def table_rows(window):
    """The cells of the tables the window shows, row by row (cells of one height at one top
    make a row), each row left to right: [[text, ...], ...]."""
    rows = {}
    for n in window.texts():
        if n.role in ("table cell", "cell") and n.box[2] > 0 and n.box[3] > 0:
            rows.setdefault((n.box[1], n.box[3]), []).append(n)
    return [[c.text for c in sorted(cells, key=lambda c: c.box[0])]
            for _, cells in sorted(rows.items())]


def check_row(window, key, expected, what):
    """The table row that begins with (or holds) `key` shows the `expected` texts in order
    among its cells."""
    rows = [r for r in table_rows(window) if key in r]
    H.check(rows, f"{what}: no row of the table shows '{key}'")
    row = rows[0]
    at = row.index(key)
    H.check(row[at:at + len(expected)] == list(expected),
            f"{what}: the row of '{key}' shows {row[at:at + len(expected)]}, "
            f"not {list(expected)}")


def edit_cell_text(j, window, old, new):
    """Clicks the cell that shows `old`, types `new` over it and confirms it with Enter; waits
    until the table shows the new text."""
    click_text(j, window, old, cells=True)
    j.type(new)
    j.key("Return")
    wait_shown(window, new)


def table_cells(window, row_keys, captions):
    """Where the cells of table rows lie on the screen, in the columns whose headers show
    `captions`: {row key: {caption: (left, top, right, bottom)}}, each row found by the cell that
    shows its key, as the program tells the desktop where its rows and columns are (what the
    cells hold is read from the pixels)."""
    nodes = window.texts()
    headers = {n.text: n.box for n in nodes if n.role.endswith("column header")}
    missing = [c for c in captions if c not in headers]
    H.check(not missing, f"'{window.title()}' shows no column {missing} (its headers: "
            f"{sorted(headers)})")
    out = {}
    for key in row_keys:
        rows = [n.box for n in nodes if n.role in ("table cell", "cell") and n.text == key
                and n.box[2] > 0 and n.box[3] > 0]
        H.check(rows, f"'{window.title()}' shows no row of '{key}'")
        _, top, _, height = rows[0]
        out[key] = {c: (headers[c][0], top, headers[c][0] + headers[c][2] - 1, top + height - 1)
                    for c in captions}
    return out


def cell_marks(image, box, threshold=96, margin=2):
    """The dark marks a cell paints (glyphs, a tick), left to right: the box (left, top, right,
    bottom) of each run of columns that hold dark pixels, the cell's edges (grid lines) left
    out."""
    left, top, right, bottom = box
    inside = image.crop((left + margin, top + margin, right - margin + 1, bottom - margin + 1))
    grey = inside.convert("L")
    w, h = grey.size
    px = grey.load()
    marks, run = [], None
    for x in range(w):
        dark = [y for y in range(h) if px[x, y] < threshold]
        if dark and run is None:
            run = [x, dark[0], x, dark[-1]]
        elif dark:
            run[1:] = [min(run[1], dark[0]), x, max(run[3], dark[-1])]
        elif run is not None:
            marks.append(run)
            run = None
    if run is not None:
        marks.append(run)
    return [(left + margin + a, top + margin + b, left + margin + c, top + margin + d)
            for a, b, c, d in marks]


def text_line(image, box):
    """(top, bottom) on the screen of the text a cell shows, whatever its colours (the current
    cell shows light text on dark): the rows of pixels far from the cell's own background."""
    left, top, right, bottom = box
    grey = image.crop((left + 2, top + 2, right - 1, bottom - 1)).convert("L")
    background = max(grey.getcolors(1 << 16))[1]
    w, h = grey.size
    px = grey.load()
    rows = [y for y in range(h) if any(abs(px[x, y] - background) > 100 for x in range(w))]
    return (top + 2 + rows[0], top + 2 + rows[-1]) if rows else None


def painted_code(image, box, line):
    """How a cell paints a secret code, as a person reads it: "empty", "N stars" (marks that sit
    in the upper half of the row's line of text, as asterisks do) or "in clear" (marks that reach
    below it, as digits do). `line`: (top, bottom) of a text of letters in the same row."""
    marks = cell_marks(image, box)
    if not marks:
        return "empty"
    if line and all(m[3] <= (line[0] + line[1]) / 2 for m in marks):
        return f"{len(marks)} stars"
    return "in clear"


def look_at_rows(j, window, expected, line_caption, what):
    """Looks at the table's rows on the screen as a person does, against what they must show:
    `expected` is {row key: {column caption: True or False (a tick or none), or a secret code's
    text (painted in as many stars; "" none)}}; `line_caption` a column whose cells show letters
    in every row. Waits for the grid to paint every cell so, else fails naming each cell that
    shows something else, and keeps the picture."""
    captions = sorted({c for cells in expected.values() for c in cells} | {line_caption})
    boxes = table_cells(window, list(expected), captions)

    def want(value):
        if value is True or value is False:
            return "ticked" if value else "unticked"
        return f"{len(value)} stars" if value else "empty"

    shown = {}

    def as_expected():
        image = j.screenshot()
        for key, cells in expected.items():
            line = text_line(image, boxes[key][line_caption])
            for caption, value in cells.items():
                box = boxes[key][caption]
                if value is True or value is False:
                    shown[key, caption] = "ticked" if cell_marks(image, box) else "unticked"
                else:
                    shown[key, caption] = painted_code(image, box, line)
        return all(shown[key, c] == want(v) for key, cells in expected.items()
                   for c, v in cells.items())

    try:
        H.wait_until(as_expected, f"{what} to be painted as the panel holds them")
    except H.JourneyFailure as e:
        window.shot(f"{what.replace(' ', '-')}-painted")
        wrong = [f"{key}'s {caption}: {shown.get((key, caption))}, not {want(value)}"
                 for key, cells in expected.items() for caption, value in cells.items()
                 if shown.get((key, caption)) != want(value)]
        raise H.JourneyFailure(f"{what} are painted unlike what the panel holds: "
                               f"{'; '.join(wrong)} ({e})")


def labels_missing(window, expected):
    """The texts of `expected` that no label or other object of the window shows."""
    shown = {n.text for n in window.texts(cells=False)}
    return [t for t in expected if t not in shown]
