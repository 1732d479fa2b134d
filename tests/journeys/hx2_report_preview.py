"""The HX2 configuration report as its reader sees it: the editor opened, a configuration file
opened, a value typed, Report pressed (and pressed again, another value typed, while the preview
shows: the preview says so and keeps the first). In the preview, fitted to the window at the
size it opens at and fitted again in a larger window, every line and filled or framed box of the
first page shows pixels of its colour where the page's own metafile (saved from the preview)
draws it, at three points of its length; the report saved as PDF holds the editor's values, each
beside its label and under its section's heading (positions read with pdftotext -bbox), and no
component name in place of one. On a Russian, a Chinese and a Hebrew desktop, a file whose zone
text is in the desktop's letters: the editor shows them, and the report saved as PDF holds and
draws them (pdftotext reads them back, the rendered page shows ink where each word stands); the
Hebrew words read in the preview as in the PDF, right to left (each word's columns of ink in the
preview fitted to its width are those of the PDF's page rendered at that scale, not their
mirror)."""

import html
import os
import re
import struct
import sys

from PIL import Image

import harness as H
import panels as PN
import programs as P

ACCOUNT = "4D2E"
# Desktops of other alphabets: (desktop, its code page, a zone's alarm text in its letters).
DESKTOPS = [("ru_RU.UTF-8", "cp1251", "Тревога Вход"),
            ("zh_CN.UTF-8", "gbk", "中文报警 北门"),
            ("he_IL.UTF-8", "cp1255", "אזעקה כניסה")]
OTHER_ACCOUNT = "9C9C"  # typed while the preview shows: the report must not take it


def page_strokes(path):
    """The strokes of a placeable metafile page: ((x1, y1, x2, y2), (r, g, b)) in page pixels
    for each line, each edge of each rectangle drawn with a visible pen and each rectangle
    filled with a colour (frame lines are thin filled bars)."""
    with open(path, "rb") as f:
        data = f.read()
    key, _, left, top, right, bottom, per_inch = struct.unpack_from("<IHhhhhH", data, 0)
    H.check(key == 0x9AC6CDD7, f"{path} is no placeable metafile")
    scale = 96.0 / per_inch
    header_words = struct.unpack_from("<H", data, 22 + 2)[0]
    at = 22 + 2 * header_words
    objects, pen, brush, clip, position, strokes = {}, None, None, None, (0, 0), []

    def shown(x1, y1, x2, y2):
        """Whether the middle of a stroke lies inside the clipping region's bounds."""
        if clip is None:
            return True
        mx, my = (x1 + x2) / 2, (y1 + y2) / 2
        return clip[0] <= mx <= clip[2] and clip[1] <= my <= clip[3]
    origin, extent = (0, 0), None

    def page(x, y):
        ex, ey = extent or (right - left, bottom - top)
        return ((x - origin[0]) * (right - left) / ex * scale,
                (y - origin[1]) * (bottom - top) / ey * scale)

    while at + 6 <= len(data):
        size, function = struct.unpack_from("<IH", data, at)
        if size < 3 or function == 0:
            break
        params = data[at + 6:at + 2 * size]
        words = struct.unpack_from(f"<{len(params) // 2}h", params)
        if function in (0x2FA, 0x2FC, 0x2FB, 0x6FF, 0xF7, 0x142, 0x1F9):  # objects
            slot = next(i for i in range(len(objects) + 1) if i not in objects)
            if function == 0x2FA:  # CreatePenIndirect: style, width (x, y), colour
                style = words[0] & 0xFF
                colour = params[6:9]
                objects[slot] = ("pen", None if style == 5 else tuple(colour))
            elif function == 0x6FF:  # CreateRegion: a header, then its bounds
                objects[slot] = ("region", struct.unpack_from("<4h", params, 14))
            elif function == 0x2FC:  # CreateBrushIndirect: style, colour, hatch
                style = words[0] & 0xFFFF
                colour = tuple(params[2:5])
                objects[slot] = ("brush", colour if style == 0 else None)
            else:
                objects[slot] = ("other", None)
        elif function == 0x12D:  # SelectObject
            kind, value = objects.get(words[0] & 0xFFFF, (None, None))
            if kind == "pen":
                pen = value
            elif kind == "brush":
                brush = value
        elif function == 0x12C:  # SelectClipRegion
            kind, value = objects.get(words[0] & 0xFFFF, (None, None))
            clip = value if kind == "region" else None
        elif function == 0x1F0:  # DeleteObject
            objects.pop(words[0] & 0xFFFF, None)
        elif function == 0x20B:  # SetWindowOrg: y, x
            origin = (words[1], words[0])
        elif function == 0x20C:  # SetWindowExt: y, x
            extent = (words[1], words[0])
        elif function == 0x214:  # MoveTo: y, x
            position = (words[1], words[0])
        elif function == 0x213:  # LineTo: y, x
            end = (words[1], words[0])
            if pen is not None and shown(*position, *end):
                strokes.append((page(*position) + page(*end), pen))
            position = end
        elif function == 0x41B:  # Rectangle: bottom, right, top, left
            b, r, t, l = words[:4]
            if not shown(l, t, r, b):
                at += 2 * size
                continue
            x1, y1 = page(l, t)
            x2, y2 = page(r - 1, b - 1)
            if pen is not None:
                for edge in ((x1, y1, x2, y1), (x1, y2, x2, y2), (x1, y1, x1, y2),
                             (x2, y1, x2, y2)):
                    strokes.append((edge, pen))
            elif brush is not None and brush != (255, 255, 255):
                # A filled box: a frame line drawn as a thin bar, or a shaded box.
                strokes.append(((x1, y1, x2, y2), brush))
        at += 2 * size
    return strokes, ((right - left) * scale, (bottom - top) * scale)


def missing_strokes(image, page_box, page_size, strokes, view):
    """The strokes with no pixel of their colour near their middle on the screen."""
    px = image.load()
    left, top, right, bottom = page_box
    # The page keeps its shape: one scale, from its width (its foot may be scrolled away).
    sx = sy = (right - left + 1) / page_size[0]
    missing = []
    for (x1, y1, x2, y2), colour in strokes:
        # Probed at a quarter, the middle and three quarters of its length, each within two
        # pixels: a line of a box's frame that is not drawn cannot borrow the pixels of the
        # text beside it at all three.
        for t in (0.25, 0.5, 0.75):
            mx = left + (x1 + (x2 - x1) * t) * sx
            my = top + (y1 + (y2 - y1) * t) * sy
            if not (view[0] + 3 <= mx <= view[2] - 3 and view[1] + 3 <= my <= view[3] - 3):
                continue
            near = [px[int(mx) + dx, int(my) + dy] for dx in range(-2, 3) for dy in range(-2, 3)]
            if not any(H.color_near(p, colour, 90) for p in near):
                missing.append(((x1, y1, x2, y2), colour, (int(mx), int(my))))
                break
    return missing


# (the heading of the section, the label's last word, the value) of boxes whose values are
# alike enough to be swapped unseen: six telephones and the account.
VALUE_BOXES = [
    (None, "Number:", ACCOUNT),
    ("SMS to CMS", "TEL1:", PN.HX2_TELEPHONES[4]),
    ("SMS to CMS", "TEL2:", PN.HX2_TELEPHONES[5]),
    ("SMS to USER", "TEL1:", PN.HX2_TELEPHONES[0]),
    ("SMS to USER", "TEL2:", PN.HX2_TELEPHONES[1]),
    ("DIALING to USER", "TEL1:", PN.HX2_TELEPHONES[2]),
    ("DIALING to USER", "TEL2:", PN.HX2_TELEPHONES[3]),
    ("GPRS to CMS", "APN:", "gprs.swisscom.ch"),
]


def pdf_words(bbox_html):
    """The words of `pdftotext -bbox`: (page, left, top, right, bottom, text)."""
    words = []
    for page, body in enumerate(bbox_html.split("<page ")[1:]):
        for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                             r'yMax="([\d.]+)">([^<]*)</word>', body):
            words.append((page, *(float(v) for v in m.groups()[:4]), html.unescape(m.group(5))))
    return words


def lines_above(words, word):
    """The lines of text above the word on its page, nearest first, each as its words' text."""
    lines = {}
    for w in words:
        if w[0] == word[0] and w[2] < word[2] - 3:
            lines.setdefault(round(w[2]), []).append(w)
    return [" ".join(x[5] for x in sorted(line, key=lambda x: x[1]))
            for _, line in sorted(lines.items(), reverse=True)]


def misplaced(words, heading, label, value):
    """What is wrong with where a value stands: its label is the word before it on its line,
    and its section's heading the nearest line above that joins two words with "to"."""
    found = [w for w in words if w[5] == value]
    if len(found) != 1:
        return [f"the PDF shows {value} {len(found)} times, not once"]
    w = found[0]
    before = sorted((x for x in words if x[0] == w[0] and abs(x[2] - w[2]) < 3 and
                     x[3] <= w[1]), key=lambda x: x[3])
    if not before or before[-1][5] != label:
        return [f"{value} stands beside '{before[-1][5] if before else ''}', not '{label}'"]
    if heading is None:
        return []
    over = next((line for line in lines_above(words, w) if " to " in line), None)
    if over != heading:
        return [f"{value} beside '{label}' stands under '{over}', not '{heading}'"]
    return []


def page_on_screen(preview):
    """The page in the preview: the white area in the page view, right of the thumbnails (the
    view begins where its background colour, found at its top right, begins). The search runs
    to the window's right edge: a page fitted to a small window comes within a few pixels of
    it, and a page cut short there would shrink the scale the strokes are placed with."""
    image = preview.shot()
    w, h = image.size
    px = image.load()
    background = px[w - 30, 40]
    view_left = next((x for x in range(100, w) if px[x, 40] == background), None)
    H.check(view_left, "the preview shows no page view")
    box = H.color_box(image, (255, 255, 255), (view_left, 30, w, h - 30), tolerance=0)
    H.check(box, "the preview shows no page")
    return image, box


def open_preview(j, main, give=None):
    """Report pressed (or the report asked for by `give`): the preview, once the report is made,
    and its tool bar's icons."""
    if give:
        give()
    else:
        P.click_text(j, main, "Report", role="push button")
    preview = j.wait_window("Report Preview.*", H.START_BOUND, exclude=[main])

    def idle_toolbar():
        # While the report is made its Cancel button shows a red cross (and Save is greyed).
        bar = preview.wait_drawn().shot().crop((0, 4, preview.geometry()[2], 24))
        if H.color_box(bar, (220, 30, 30), tolerance=60):
            return None
        icons = H.dark_runs(bar, (0, 0, bar.size[0], bar.size[1]), gap=3)
        return icons if len(icons) >= 10 else None

    icons = H.wait_until(idle_toolbar, "the report to be made (the preview's Cancel greyed)",
                         H.START_BOUND)
    return preview, icons


def save_pdf(j, main, preview, icons, path):
    """The preview's Save (left of Close), the name typed: the PDF, once written."""
    preview.click((icons[-2][0] + icons[-2][1]) // 2, 14)
    P.answer_file_dialog(j, preview, path, exclude=[main])
    H.wait_file(path, "the report's PDF", bound=30)


def report_on_desktop(j, desktop, codepage, zone_text):
    """Kanterix on another desktop, a file whose first zone's alarm text is in the desktop's
    letters (its code page's bytes): the editor shows the letters, and the report saved as PDF
    holds them (read back by pdftotext) and draws them (the page rendered by pdftoppm shows ink
    where pdftotext places each word)."""
    name = desktop.split("_")[0]
    j.extra_env["LANG"] = desktop
    j.step(f"on a {desktop} desktop: a file whose zone text is '{zone_text}' opened")
    image = PN.hx2_panel()
    PN.put_text(image, PN.hx2_zone_alarm(1), zone_text, codepage)
    path = PN.make_tcfg(j, "hx2", PN.hx2_seal(image), os.path.join(j.home, f"Zonen {name}.tcfg"))
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig"),
                                              into=f"kanterix-{name}"))
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[.*\]")
    main = kanterix.window
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    P.click_text(j, main, "Inputs", role="tree item")
    P.click_text(j, main, "Messages", role="page tab")
    P.wait_shown(main, zone_text)
    main.shot(f"zone-text-{name}")

    j.step(f"on the {desktop} desktop: Report, saved as PDF")
    P.click_text(j, main, "System Options", role="tree item")
    preview, icons = open_preview(j, main)
    preview.shot(f"preview-{name}")
    right_to_left = any("\u0590" <= c <= "\u08ff" for c in zone_text)
    if right_to_left:
        # Large enough to read: the window enlarged, the page fitted to its width (the second
        # button).
        preview.xwin.configure(width=1200, height=980)
        H.wait_until(lambda: preview.geometry()[2] == 1200, "the preview to grow")
        preview.click((icons[1][0] + icons[1][1]) // 2, 14)
        preview.wait_drawn()
        seen, page_box = page_on_screen(preview)
        j.keep(seen, f"preview-{name}-page-width")
    pdf = os.path.join(j.home, f"Bericht {name}.pdf")
    save_pdf(j, main, preview, icons, pdf)
    text = H.read_whole(pdf, "the report's PDF", lambda path: H.run_tool(
        ["pdftotext", "-enc", "UTF-8", path, "-"], "reading the report's PDF").decode())
    with open(os.path.join(j.artefacts, f"report-{name}.txt"), "w") as f:
        f.write(text)
    problems = []
    if zone_text not in text:
        # The first zone's text stands two lines above the third's.
        lines = text.splitlines()
        third = next((i for i, line in enumerate(lines) if "Garage" in line), 2)
        problems.append(f"the PDF of the {desktop} desktop does not hold '{zone_text}'; its "
                        f"first zone texts read {lines[max(0, third - 2):third + 1]}")
    if "gprs.swisscom.ch" not in text:
        problems.append(f"the PDF of the {desktop} desktop does not hold the report")

    # The page with the zone's text, rendered as a reader draws it: each of its words shows
    # ink inside the box pdftotext gives it (a letter drawn in no font leaves it blank).
    # A word of a right-to-left script reads in the order its letters are seen, from the left.
    words = [w for w in pdf_words(H.run_tool(["pdftotext", "-bbox", pdf, "-"],
                                             "reading the report's PDF").decode())
             if w[5] in zone_text.split() or w[5][::-1] in zone_text.split()]
    if len(words) != len(zone_text.split()):
        problems.append(f"pdftotext places {[w[5] for w in words]} of the words of "
                        f"'{zone_text}'")
    elif len({w[0] for w in words}) == 1:
        page = words[0][0] + 1
        scale = 2  # 144 pixels to the inch, points are 72
        prefix = os.path.join(j.artefacts, f"page-{name}")
        H.run_tool(["pdftoppm", "-png", "-r", str(72 * scale), "-f", str(page), "-l", str(page),
                    "-singlefile", pdf, prefix], "rendering the report's page")
        rendered = Image.open(prefix + ".png").convert("L")
        for _, left, top, right, bottom, word in words:
            box = rendered.crop((int(left * scale) + 1, int(top * scale) + 1,
                                 int(right * scale) - 1, int(bottom * scale) - 1))
            inked = sum(1 for v in box.getdata() if v < 128)
            if inked < box.size[0] * box.size[1] // 20:
                problems.append(f"the rendered page {page} shows {inked} dark pixels of "
                                f"{box.size[0] * box.size[1]} where the PDF of the {desktop} "
                                f"desktop places '{word}'")
    if right_to_left and not problems:
        problems += preview_reads_as_pdf(j, name, pdf, words, seen, page_box)
    H.check(not problems, "\n".join(problems))
    kanterix.process.end()


def ink_columns(image, box):
    """The dark pixels of each column of a box of a grey image."""
    px = image.load()
    left, top, right, bottom = box
    return [sum(1 for y in range(top, bottom) if px[x, y] < 128) for x in range(left, right)]


def likeness(a, b):
    """How alike the course of two rows of numbers is: 1 alike, 0 unrelated, -1 opposed."""
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    if n < 2:
        return 0.0
    ma, mb = sum(a) / n, sum(b) / n
    ab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    aa = sum((x - ma) ** 2 for x in a)
    bb = sum((y - mb) ** 2 for y in b)
    return ab / (aa * bb) ** 0.5 if aa > 0 and bb > 0 else 0.0


def likeness_shifted(a, b, reach=2):
    """The likeness of two rows of numbers at the shift of up to `reach` places that makes them
    most alike: a screen and a renderer may place a word a pixel apart."""
    best = -1.0
    for s in range(-reach, reach + 1):
        x, y = (a[s:], b[:len(b) - s]) if s >= 0 else (a[:len(a) + s], b[-s:])
        best = max(best, likeness(x, y))
    return best


def preview_reads_as_pdf(j, name, pdf, words, seen, page_box):
    """Each word of a right-to-left zone text as the preview shows it, column by column of ink,
    against the same word of the saved PDF rendered at the preview's scale: alike, and more
    alike than the word mirrored (a word drawn backwards is its mirror)."""
    left, top, right, _ = page_box
    # The page's width in points (the PDF's first page), shown from `left` to `right`.
    info = H.run_tool(["pdfinfo", pdf], "reading the report's PDF").decode()
    width_pt = float(re.search(r"Page size:\s+([\d.]+) x", info).group(1))
    scale = (right - left + 1) / width_pt
    page = words[0][0] + 1
    prefix = os.path.join(j.artefacts, f"page-{name}-as-previewed")
    H.run_tool(["pdftoppm", "-png", "-r", f"{72 * scale:.3f}", "-f", str(page), "-l", str(page),
                "-singlefile", pdf, prefix], "rendering the report's page")
    rendered = Image.open(prefix + ".png").convert("L")
    shown = seen.convert("L")
    problems = []
    for _, x1, y1, x2, y2, word in words:
        box = [int(x1 * scale) - 2, int(y1 * scale) - 1, int(x2 * scale) + 3, int(y2 * scale) + 2]
        ours = ink_columns(shown, (box[0] + left, box[1] + top, box[2] + left, box[3] + top))
        theirs = ink_columns(rendered, box)
        same = likeness_shifted(ours, theirs)
        mirrored = likeness_shifted(ours, theirs[::-1])
        print(f"  '{word}': preview and PDF alike {same:.2f}, mirrored {mirrored:.2f}", flush=True)
        if sum(ours) == 0 or same < 0.6 or same < mirrored + 0.1:
            problems.append(f"the preview draws '{word}' otherwise than the PDF (alike {same:.2f}, "
                            f"as its mirror {mirrored:.2f}, {sum(ours)} dark pixels)")
    return problems


def journey(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[.*\]")
    main = kanterix.window
    j.step("a configuration opened whose six telephones all differ")
    path = PN.make_tcfg(j, "hx2", PN.hx2_panel(), os.path.join(j.home, "Büro Süd.tcfg"))
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    P.click_text(j, main, "CMS Reporting", role="tree item")
    P.wait_shown(main, PN.HX2_TELEPHONES[4], role="text")
    P.click_text(j, main, "System Options", role="tree item")
    j.step("the account typed, Report pressed")
    _, _, w, h = main.geometry()
    P.click_text(j, main, "1A2F", role="text")  # the account number, as the file holds it
    j.key("Ctrl+a")
    j.type(ACCOUNT)
    j.key("Tab")
    P.wait_shown(main, ACCOUNT, role="text")
    preview, icons = open_preview(j, main)
    preview.shot("preview")

    j.step("another account typed, Report pressed again while the preview shows")
    kanterix.activate()
    P.click_text(j, main, ACCOUNT, role="text")
    j.key("Ctrl+a")
    j.type(OTHER_ACCOUNT)
    j.key("Tab")
    P.wait_shown(main, OTHER_ACCOUNT, role="text")
    P.click_text(j, main, "Report", role="push button")
    P.acknowledge(j, main, "report-shown-already", exclude=[preview],
                  says=r"The report is shown already\. Close its preview to make the report "
                       r"again from the editor\.")
    H.check(preview.mapped(), "the preview closed at a second Report")

    # The first page's metafile, from the preview's own save (one file per page).
    preview.click((icons[-2][0] + icons[-2][1]) // 2, 14)  # Save, left of Close
    P.answer_file_dialog(j, preview, os.path.join(j.home, "page.wmf"), exclude=[main])
    first = os.path.join(j.home, "page001.wmf")
    H.wait_file(first, "the first page's metafile", bound=30)
    strokes, page_size = H.read_whole(first, "the first page's metafile", page_strokes)
    H.check(len(strokes) > 10, f"the first page's metafile holds {len(strokes)} strokes")

    problems = []
    for name in ("the size it opens at", "a larger window"):
        if name == "a larger window":
            # Enlarged as a person drags its corner, then fitted again (the first button).
            preview.xwin.configure(width=1200, height=980)
            H.wait_until(lambda: preview.geometry()[2] == 1200, "the preview to grow")
            preview.click((icons[0][0] + icons[0][1]) // 2, 14)
        preview.wait_drawn()
        image, box = page_on_screen(preview)
        j.keep(image, "preview-" + name.split()[-1])
        missing = missing_strokes(image, box, page_size, strokes, box)
        if missing:
            problems.append(f"at {name}, {len(missing)} of the page's lines show no pixel of "
                            f"their colour, e.g. " + "; ".join(
                                f"{tuple(round(v) for v in s)} {c} near {at}"
                                for s, c, at in missing[:5]))

    pdf = os.path.join(j.home, "report.pdf")
    save_pdf(j, main, preview, icons, pdf)
    text = H.read_whole(pdf, "the report's PDF", lambda path: H.run_tool(
        ["pdftotext", "-layout", path, "-"], "reading the report's PDF").decode())
    boxes = H.run_tool(["pdftotext", "-bbox", pdf, "-"], "reading the report's PDF").decode()
    with open(os.path.join(j.artefacts, "report-bbox.html"), "w") as f:
        f.write(boxes)
    with open(os.path.join(j.artefacts, "report.txt"), "w") as f:
        f.write(text)
    for value in (ACCOUNT, "Pulse mode", "Eingang", "gprs.swisscom.ch"):
        if value not in text:
            problems.append(f"the PDF does not hold the editor's value {value}")
    # Each value in its own box: beside its label, under its section's heading.
    words = pdf_words(boxes)
    for heading, label, value in VALUE_BOXES:
        problems += misplaced(words, heading, label, value)
    # Where a value is missing the report shows the name of its component instead.
    placeholders = sorted(set(re.findall(r"\bBk[A-Z][A-Za-z]*\d+\b", text)))
    if placeholders:
        problems.append(f"the PDF shows component names in place of values: {placeholders}")
    H.check(not problems, "\n".join(problems))
    kanterix.process.end()

    for desktop in DESKTOPS:
        report_on_desktop(j, *desktop)


if __name__ == "__main__":
    sys.exit(H.main("hx2_report_preview", journey))
