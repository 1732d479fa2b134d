"""The panels' configurations as the journeys start from them: plain images written here, field by
field at the offsets of the panels' own layout, never by the program under test. The simulator
serves them, turns them into .tcfg files and reads the program's .tcfg files back
(`kx_sim_panel tcfg|untcfg`), with its own cipher and check words."""

import os

import harness as H

HX2_SIZE, HX3_SIZE = 8192, 12288


def _crc32_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


_TABLE = _crc32_table()


def crc32(data):
    """The panels' image check word: a reflected table with a register shifted to the left."""
    register = 0xFFFFFFFF
    for b in data:
        register = _TABLE[((register >> 24) ^ b) & 0xFF] ^ ((register << 8) & 0xFFFFFFFF)
    return register ^ 0xFFFFFFFF


def text_field(at, size):
    """A text slot: (offset, size)."""
    return (at, size)


def put_text(image, field, text, codepage="cp1252"):
    """Writes the text into its slot in the code page the panels use (or that of the desktop a
    panel was set up on); a text as long as the slot fills it without a terminator."""
    at, size = field
    raw = text.encode(codepage)
    H.check(len(raw) <= size, f"'{text}' does not fit a slot of {size} bytes")
    image[at:at + size] = raw + bytes(size - len(raw))


def field_text(image, field):
    at, size = field
    return bytes(image[at:at + size]).split(b"\0", 1)[0].decode("cp1252")


def changed_ranges(before, after):
    out, start = [], None
    for i, (a, b) in enumerate(zip(before, after)):
        if a != b and start is None:
            start = i
        elif a == b and start is not None:
            out.append((start, i))
            start = None
    if start is not None:
        out.append((start, len(before)))
    return out


def slot_of(size, offset):
    """The name of the text slot of an image of `size` bytes that holds the byte, or None."""
    for name, (at, length), _ in TEXT_SLOTS.get(size, ()):
        if at <= offset < at + length:
            return f"{name} ({at}..{at + length - 1})"
    return None


def check_changes(what, before, after, fields, allowed=()):
    """The image `after` differs from `before` only inside `allowed` ranges (offset, size) and
    holds each field's text of `fields` ({field: text}), the edited ones and the untouched."""
    H.check(len(before) == len(after), f"{what}: {len(after)} bytes, not {len(before)}")
    free = set()
    for at, size in allowed:
        free.update(range(at, at + size))
    stray = [r for r in changed_ranges(before, after) if not set(range(*r)) <= free]

    def said(a, b):
        slot = slot_of(len(before), a)
        return (f"{slot + ': ' if slot else ''}{a}..{b - 1} {bytes(before[a:b])!r} -> "
                f"{bytes(after[a:b])!r}")

    H.check(not stray, f"{what}: bytes changed outside the edited fields: " + ", ".join(
        said(a, b) for a, b in stray[:10]))
    for field, text in fields.items():
        H.check(field_text(after, field) == text,
                f"{what}: the field at {field[0]} holds '{field_text(after, field)}', "
                f"not '{text}'")


def check_written(what, before, panel, written, fields, allowed=()):
    """Waits for the image the panel was given and checks it as check_changes does."""
    H.wait_file(written, f"{what} (the panel's written image)", process=panel)
    check_changes(what, before, read_file(written), fields, allowed)


# ---- HX3 ----------------------------------------------------------------------------------

HX3_VERSION = (12280, 8)
HX3_FILE_VERSION = 111026


def hx3_zone_alarm(zone):          # zone counted from 1
    return (1024 + 21 * (zone - 1), 21)


def hx3_zone_restore(zone):
    return (1792 + 21 * (zone - 1), 21)


def hx3_user(user):                # the 50-byte record, user counted from 1
    return 4608 + 50 * (user - 1)


def hx3_user_name(user):
    return (hx3_user(user) + 2, 17)


def hx3_user_tel(user):
    return (hx3_user(user) + 19, 17)


def hx3_user_code(user):
    return (hx3_user(user) + 36, 5)


def hx3_telephone(k):              # the slots of the single controls' numbers
    return (4098 + 18 * k, 18)


HX3_ZONE_TEXTS = ["Eingang", "Büro Süd", "Garage", "Küche", "Wohnzimmer"]
# The zones (from 1) whose alarm and whose restore the panel reports: some, each other's.
HX3_ALARM_ZONES, HX3_RESTORE_ZONES = (2, 3), (1, 3, 5)
# Name, telephone (a "+" number, a 17-character one that fills its slot), code.
HX3_USERS = [("Jürg Meier", "0791234567", "1234"),
             ("Anna Rüegg", "+41445550101", "2580"),
             ("Noël Favre", "+3706200000012345", "7777")]
# The partitions of each of those users (1 to 8), each user's others than the next one's: a row
# painted from another user's record shows.
HX3_USER_PARTITIONS = [(1, 3), (2, 8), (1,)]
HX3_TELEPHONES = {0: "+41791234567", 1: "0041449876543", 4: "+41448001122", 5: "0800123456"}


def hx3_panel():
    """The plain image of an HX3 panel that has been in use: names, telephones (one with "+",
    one of 17 characters), codes and texts with accents, the account, the APN and the
    firmware's version text."""
    image = bytearray(HX3_SIZE)
    image[124:126] = bytes([0x2F, 0x1A])        # account number 1A2F
    put_text(image, (144, 50), "gprs.swisscom.ch")
    image[328] = 1                               # the data protocol the panel always keeps
    for zone in range(32):                       # Contact ID codes
        put_text(image, (512 + 4 * zone, 4), f"1{zone % 10}{zone // 10}")
    for event in range(19):
        put_text(image, (2816 + 4 * event, 4), f"3{event % 10}{event // 10}")
        put_text(image, (3072 + 21 * event, 21), f"Ereignis {event + 1} ä")
    for i, text in enumerate(HX3_ZONE_TEXTS):
        put_text(image, hx3_zone_alarm(i + 1), text)
        put_text(image, hx3_zone_restore(i + 1), "OK " + text)
    image[372:376] = sum(1 << (zone - 1) for zone in HX3_ALARM_ZONES).to_bytes(4, "little")
    image[376:380] = sum(1 << (zone - 1) for zone in HX3_RESTORE_ZONES).to_bytes(4, "little")
    for i, (name, tel, code) in enumerate(HX3_USERS):
        user = i + 1
        image[hx3_user(user)] = 1                # active
        put_text(image, hx3_user_name(user), name)
        put_text(image, hx3_user_tel(user), tel)
        put_text(image, hx3_user_code(user), code)
        image[hx3_user(user) + 49] = sum(1 << (p - 1) for p in HX3_USER_PARTITIONS[i])
    for k, tel in HX3_TELEPHONES.items():
        put_text(image, hx3_telephone(k), tel)
    image[12280:12286] = b"130517"
    return image


def hx3_file_image(image):
    """The plain image as a .tcfg file holds it: the file format's version in place of the
    firmware's."""
    out = bytearray(image)
    out[12280:12288] = HX3_FILE_VERSION.to_bytes(4, "little") + bytes(4)
    return out


# ---- HX2 ----------------------------------------------------------------------------------

HX2_CRC = (4092, 4)


def hx2_zone_alarm(zone):
    return (4098 + 21 * (zone - 1), 21)


def hx2_zone_restore(zone):
    return (4352 + 21 * (zone - 1), 21)


def hx2_user(user):                # the 19-byte record, user counted from 1 (the master first)
    return 1792 + 19 * (user - 1)


def hx2_user_tel(user):
    return (hx2_user(user) + 2, 17)


def hx2_user_code(user):
    return (4864 + 5 * (user - 1), 5)


def hx2_telephone(k):
    """k: 0, 1 SMS to USER Tel.1, 2; 2, 3 DIAL to USER Tel.1, 2; 4, 5 SMS to CMS Tel.1, 2."""
    return (1024 + 18 * k, 18)


HX2_ZONE_TEXTS = ["Eingang", "Büro Süd", "Garage", "Küche", "Wohnzimmer", "Keller"]
# The zones (from 1) whose alarm and whose restore the panel reports: some, each other's.
HX2_ALARM_ZONES, HX2_RESTORE_ZONES = (1, 3, 4), (2, 3, 6)
HX2_USERS = [("0791234567", "5830"), ("+41445550101", "2580"), ("+3706200000012345", "7777"),
             ("0041216661234", "")]
# Six numbers, each different, so that one printed in another's box shows.
HX2_TELEPHONES = ["0041791110001", "0041791110002", "0041791110003", "0041791110004",
                  "0041448001122", "0041448003344"]


def hx2_panel():
    """The plain image of an HX2 panel that has been in use, sealed with its check word."""
    image = bytearray(HX2_SIZE)
    image[124:126] = bytes([0x2F, 0x1A])        # account number 1A2F
    put_text(image, (144, 50), "gprs.swisscom.ch")
    put_text(image, (288, 20), "*99***1#")       # dial tel
    image[10:16] = b"480317"                     # SMS remote control password
    for zone in range(8):                        # Contact ID codes
        put_text(image, (512 + 4 * zone, 4), f"13{zone}")
    for event in range(12):
        put_text(image, (1280 + 4 * event, 4), f"4{event % 10}{event // 10}")
        put_text(image, (5120 + 21 * event, 21), f"Ereignis {event + 1} ö")
    for i, text in enumerate(HX2_ZONE_TEXTS):
        put_text(image, hx2_zone_alarm(i + 1), text)
        put_text(image, hx2_zone_restore(i + 1), "OK " + text)
    image[128] = sum(1 << (zone - 1) for zone in HX2_ALARM_ZONES)
    image[129] = sum(1 << (zone - 1) for zone in HX2_RESTORE_ZONES)
    for i, (tel, code) in enumerate(HX2_USERS):
        user = i + 1
        image[hx2_user(user)] = 1
        put_text(image, hx2_user_tel(user), tel)
        put_text(image, hx2_user_code(user), code)
    for k, tel in enumerate(HX2_TELEPHONES):
        put_text(image, hx2_telephone(k), tel)
    return hx2_seal(image)


def hx2_seal(image):
    image[4092:4096] = crc32(bytes(image[:4092])).to_bytes(4, "little")
    return image


# ---- every text slot of each model -------------------------------------------------------

def _numbered(name, count, first, stride, size, kind):
    return [(f"{name} {n + 1}", (first + stride * n, size), kind) for n in range(count)]


# (name, (offset, size), kind): kind says what the slot holds ("text" any letters, "digits",
# "tel" a number with "+"). A copy of another slot is marked by kind "copy of <offset>".
HX3_TEXT_SLOTS = [
    ("SMS remote control password", (10, 6), "digits"),
    ("installer code", (28, 5), "digits"),
    ("data crypting password", (308, 20), "text"),
    ("data crypting password's first copy", (37, 7), "copy of 308"),
    ("data crypting password's second copy", (133, 7), "copy of 308"),
    ("APN", (144, 50), "text"),
    ("GPRS login", (200, 30), "text"),
    ("GPRS password", (236, 30), "text"),
    ("first hidden server name", (6928, 50), "text"),
    ("second hidden server name", (6978, 50), "text"),
    *[(f"telephone slot {k}", (4098 + 18 * k, 18), "tel")
      for k in (0, 1, 2, 3, 4, 5, 8, 9, 10, 11)],
    *_numbered("zone code", 32, 512, 4, 4, "digits"),
    *_numbered("zone alarm text", 32, 1024, 21, 21, "text"),
    *_numbered("zone restore text", 32, 1792, 21, 21, "text"),
    *_numbered("event code", 19, 2816, 4, 4, "digits"),
    *_numbered("event text", 19, 3072, 21, 21, "text"),
    *_numbered("user name", 40, 4610, 50, 17, "text"),
    *_numbered("user telephone", 40, 4627, 50, 17, "tel"),
    *_numbered("user code", 40, 4644, 50, 5, "digits"),
    *_numbered("partition name", 8, 6670, 31, 17, "text"),
]

HX2_TEXT_SLOTS = [
    ("SMS remote control password", (10, 6), "digits"),
    ("installer code", (28, 5), "digits"),
    ("data crypting password", (308, 7), "text"),
    ("data crypting password's copy", (133, 7), "copy of 308"),
    ("APN", (144, 50), "text"),
    ("GPRS login", (200, 30), "text"),
    ("GPRS password", (236, 30), "text"),
    ("dial telephone", (288, 20), "tel"),
    *[(f"telephone slot {k}", (1024 + 18 * k, 18), "tel") for k in range(6)],
    *_numbered("zone code", 8, 512, 4, 4, "digits"),
    *_numbered("zone alarm text", 8, 4098, 21, 21, "text"),
    *_numbered("zone restore text", 8, 4352, 21, 21, "text"),
    *_numbered("event code", 12, 1280, 4, 4, "digits"),
    *_numbered("event text", 12, 5120, 21, 21, "text"),
    *_numbered("user telephone", 40, 1794, 19, 17, "tel"),
    *_numbered("user code", 40, 4864, 5, 5, "digits"),
]

TEXT_SLOTS = {HX2_SIZE: HX2_TEXT_SLOTS, HX3_SIZE: HX3_TEXT_SLOTS}


def fill_text_slots(image, slots):
    """Fills every slot to its last byte, no terminator, each with a text of its own (letters
    with accents, digits or a "+" number, as the slot takes); a copy repeats its slot's start."""
    words = "Tür Süd Öffnung Küche Garage Büro Eingang Keller Flur Ärztehaus Zürich"
    for n, (name, (at, size), kind) in enumerate(slots):
        if kind == "text":
            text = (f"{n:03d} " + words[n % 17:] + " " + words)[:size]
            text = text[:-1] + "Ä" if text.endswith(" ") else text
        elif kind == "digits":
            text = (f"{n:03d}" + "9876543210" * 6)[:size]
        elif kind == "tel":
            text = ("+" + f"{n:03d}" + "41791234567890123456")[:size]
        else:
            source = int(kind.split()[-1])
            text = bytes(image[source:source + size]).decode("cp1252")
        put_text(image, (at, size), text)
    return image


# ---- files through the simulator ----------------------------------------------------------

def write_image(j, name, image):
    path = os.path.join(j.home, name)
    with open(path, "wb") as f:
        f.write(bytes(image))
    return path


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def make_tcfg(j, model, image, path):
    """Writes the .tcfg file of a plain image with the simulator's own cipher."""
    plain = write_image(j, os.path.basename(path) + ".plain", image)
    H.run_tool([j.built("tests/sim/kx_sim_panel"), "tcfg", model, plain, path],
               f"the {model} file {path}")
    return path


def read_tcfg(j, model, path):
    """The plain image of a .tcfg file the program wrote, as the simulator reads it."""
    plain = os.path.join(j.home, os.path.basename(path) + ".read")
    H.run_tool([j.built("tests/sim/kx_sim_panel"), "untcfg", model, path, plain],
               f"reading the {model} file {path}")
    return read_file(plain)


def start_panel(j, model, image, name="panel", extra=()):
    """A simulated panel serving the image; returns (process, device path, dump path): the
    dump holds the image last written to the panel."""
    source = write_image(j, f"{name}.img", image)
    dump = os.path.join(j.home, f"{name}-written.img")
    panel = j.start(name, [j.built("tests/sim/kx_sim_panel"), model, "--image", source,
                           "--dump", dump, *extra], stdout_pipe=True)
    device = panel.wait_line(r"(/dev/\S+)", f"the {name}'s device path", H.START_BOUND).group(1)
    return panel, device, dump
