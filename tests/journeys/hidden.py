"""The table of a hidden value's ways out, which the journeys hidden_codes (Kanterix: both
models' user codes, a password field) and hidden_values (the class library's table, the grid
library's, a password field, in a program that makes crash reports) fill: for every editor
that holds a code, every way a code could leave the program, as whoever stands at that way
meets it:

  tree           the window's objects as the accessibility interface reads them
  bus events     every event the program sends on the desktop's accessibility bus (a screen
                 reader hears them all; any client of the bus may): none carries a code, and
                 those about a hidden edit's text carry its masks only
  screen reader  what a screen reader reads of each object an event was about (its text, each
                 character, word and line, its selections): no code, a hidden edit's masks only
  hint           the hint a refused key brings up: the same picture whatever key was refused and
                 on whatever desktop (no key named, no code page)
  clipboard      the clipboard and the primary selection after copying out of the editor
  drag           the data of a drag started in the editor
  logs           the program's output and its trace log
  crash report   the report's text and its screenshot (the codes painted as stars)

A cell holds what was found there; the journey fails naming the cells where a code got out."""

import os
import re

from PIL import ImageChops

import harness as H
import programs as P

WAYS = ["tree", "bus events", "screen reader", "hint", "clipboard", "drag", "logs",
        "crash report"]
MASK = "*"
TEXT_EVENTS = ("TextChanged", "TextCaretMoved", "TextSelectionChanged", "TextAttributesChanged")


def in_clear(image, box, letters_box, threshold=100):
    """Whether a box paints a code in clear: marks in the lower half of the line of letters
    beside it, where digits reach and stars do not. The box's edges (a frame, the red frame of
    a report's focus) and lines one pixel wide (a caret) are left out."""
    line = P.text_line(image, letters_box)
    if not line:
        return False
    middle = (line[0] + line[1]) // 2 + 1
    left, top, right, bottom = box
    inside = image.crop((left + 3, top + 3, right - 2, bottom - 2)).convert("L")
    background = max(inside.getcolors(1 << 16))[1]
    lower = image.crop((left + 3, max(top + 3, middle), right - 2, min(bottom - 2, line[1] + 2)))
    lower = lower.convert("L")
    w, h = lower.size
    px = lower.load()
    # Marks are far from the box's own colour, whatever it is (a selected cell's too).
    columns = [any(abs(px[x, y] - background) > threshold for y in range(h)) for x in range(w)]
    run = 0
    for dark in columns + [False]:
        if dark:
            run += 1
        elif run >= 2:
            return True
        else:
            run = 0
    return False


class Table:
    def __init__(self, j, codes):
        self.j = j
        self.codes = set(codes)
        self.rows = []
        self.cells = {}  # (editor, way) -> [what was found]; [] where nothing was
        self.notes = {}  # (editor, way) -> why a way does not exist for the editor
        self.events = H.BusEvents(j)
        self.hints = {}  # desktop -> (editor, picture) of the first hint seen there
        self.seen = 0  # the events looked at
        self.hiding = set()

    def know(self, *codes):
        """Codes typed from now on: looked for as well."""
        self.codes.update(codes)

    def said(self, texts, alone=False):
        """The texts that hold a code; with `alone` only as a number of its own (a report's
        process list holds many numbers)."""
        if alone:
            return [t for t in texts if t and any(re.search(rf"(?<!\d){c}(?!\d)", t)
                                                  for c in self.codes)]
        return [t for t in texts if t and any(c in t for c in self.codes)]

    def note(self, editor, way, found=(), what=""):
        if editor not in self.rows:
            self.rows.append(editor)
        cell = self.cells.setdefault((editor, way), [])
        if found:
            cell.append(f"{what}: {list(found)[:4]}")

    def none_made(self, editor, way, why):
        """A way the program does not have (a crash report where it makes none)."""
        if editor not in self.rows:
            self.rows.append(editor)
        self.notes[(editor, way)] = why

    # ---- the ways

    def tree(self, editor, window, what, nodes=None):
        """The window's objects as the accessibility interface reads them (or `nodes`, those
        just read of it)."""
        nodes = window.texts() if nodes is None else nodes
        self.note(editor, "tree", [n for n in nodes if self.said([n.text, n.name])], what)

    def _hides(self, sender, path):
        """Whether the object is an edit that hides its text (asked again while it cannot tell:
        an empty one)."""
        key = (sender, path)
        if key not in self.hiding and H.Accessible(self.j, sender, path).hides_text():
            self.hiding.add(key)
        return key in self.hiding

    def bus(self, editor, what, settle=None, masks_heard=False):
        """The events heard since the last look (none is missed, one that comes late is taken
        at the next look), and what a screen reader reads of the objects they were about. With
        `settle`, an event of that kind is waited for first. With `masks_heard` an edit that
        hides its text must have said a change of its text (in masks): the listener hears what
        a screen reader hears."""
        events = self.events.since(self.seen, settle)
        self.seen += len(events)
        self.note(editor, "bus events", [e for e in events if self.said(e.strings)], what)
        hidden = set()
        heard = 0
        for e in events:
            if e.member not in TEXT_EVENTS:
                continue
            if self._hides(e.sender, e.path):
                hidden.add((e.sender, e.path))
                if e.member == "TextChanged" and e.data:
                    heard += 1
                    if set(e.data) != {MASK}:
                        self.note(editor, "bus events", [e.data],
                                  f"{what}, a hidden edit's {e.detail}")
        if masks_heard:
            H.check(heard, f"{what}: no change of a hidden edit's text was heard on the "
                           f"accessibility bus ({len(events)} events): the listener hears "
                           f"nothing")
        # A screen reader reads an edit it hears of: a hidden one every way it can be read,
        # another one its text (the tree has its names).
        read = []
        for sender, path in {(e.sender, e.path) for e in events if e.member in TEXT_EVENTS}:
            source = H.Accessible(self.j, sender, path)
            if (sender, path) in hidden:
                texts = source.readings()
                read += [t for t in texts if t.strip(MASK) and any(ch.isdigit() for ch in t)]
            else:
                try:
                    texts = [source.text("text")]
                except Exception:
                    texts = []  # gone
            read += self.said(texts)
        self.note(editor, "screen reader", read, what)
        return events

    def hint(self, editor, desktop, popups_before, what):
        """The hint a refused key brought up, against the first one seen: the same picture on
        the same desktop (whatever the key), the same size on another (one language: a text
        naming the desktop's code page would be another)."""
        hint = self.j.wait_popup(exclude=popups_before)
        hint.wait_drawn()
        picture = hint.shot(f"hint-{editor}-{desktop}".replace(" ", "-"))
        if desktop not in self.hints:
            self.hints[desktop] = (editor, picture)
        first_editor, first = self.hints[desktop]
        other = next(iter(self.hints.values()))[1]
        found = []
        if picture.size != first.size or ImageChops.difference(
                picture.convert("RGB"), first.convert("RGB")).getbbox():
            found.append(f"another picture than {first_editor}'s hint ({picture.size} px, "
                         f"not {first.size})")
            # The first one is no better: one of the two says the key.
            self.note(first_editor, "hint", [f"another picture than {editor}'s hint"], what)
        if picture.size[1] != other.size[1] or abs(picture.size[0] - other.size[0]) > \
                other.size[0] // 5:
            found.append(f"another size than on the first desktop ({picture.size} px, "
                         f"not {other.size})")
        self.note(editor, "hint", found, what)
        return hint

    def clipboard(self, editor, what, kept):
        """The clipboard and the primary selection after a copy out of the editor; `kept`:
        the text the clipboard held before (None: nothing), which a copy refused leaves."""
        found = []
        for name in ("CLIPBOARD", "PRIMARY"):
            text = self.j.selection_text(name)
            found += [f"{name}: {t}" for t in self.said([text])]
            if name == "CLIPBOARD" and text != kept and text and set(text) != {MASK}:
                found.append(f"{name}: {text}, not {kept}")
        self.note(editor, "clipboard", found, what)

    def drag(self, editor, box, what):
        """A drag started in the editor (its text selected): a drag under way owns the X
        selection of drags, whose data is read while the pointer is away from the editor."""
        j = self.j
        x, y = H.centre(box)
        before = j.selection_owner("XdndSelection")
        j.move(x, y)
        j.press(1)
        found = []
        try:
            for step in range(1, 13):
                j.move(x + 6 * step, y + 4 * step)
                H.pause(0.03)
            owner = j.selection_owner("XdndSelection")
            if owner and owner != before:
                data = j.selection_text("XdndSelection")
                found += self.said([data])
                if data and set(data) != {MASK}:
                    found.append(f"a drag of '{data}'")
        finally:
            j.move(x, y)
            j.release(1)
        self.note(editor, "drag", found, what)

    def files(self, editor, way, paths, what, alone=False):
        found = []
        for path in paths:
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            found += [f"{os.path.basename(path)}: {line.strip()}"
                      for line in self.said(text.splitlines(), alone)]
        self.note(editor, way, found, what)

    def screenshot(self, editor, image, boxes, what):
        """A screenshot's cells (code box, box of letters in the same row): stars or nothing."""
        found = [f"the code at {code_box[:2]} in clear" for code_box, letters_box in boxes
                 if in_clear(image, code_box, letters_box)]
        self.note(editor, "crash report", found, what)

    # ---- the table

    def report(self):
        """Prints the table and fails naming the cells where a code got out. The events heard
        after the last look are the last editor's."""
        self.bus(self.rows[-1], "to the end")
        width = max(len(r) for r in self.rows) + 2
        print("  " + f"{'editor':<{width}}" + " | ".join(f"{w:<13}" for w in WAYS))
        leaks = []
        for row in self.rows:
            cells = []
            for way in WAYS:
                if (row, way) in self.cells:
                    found = self.cells[(row, way)]
                    cells.append("GOT OUT" if found else "none")
                    leaks += [f"{row} / {way}: {f}" for f in found]
                else:
                    cells.append(self.notes.get((row, way), "-"))
            print("  " + f"{row:<{width}}" + " | ".join(f"{c:<13}" for c in cells), flush=True)
        H.check(not leaks, f"codes got out ({len(leaks)}):\n  " + "\n  ".join(leaks))
