"""The serial terminal on a line whose far end sends back what it receives: text typed on the real
keyboard (an accented letter, doubled letters and doubled digits among it) leaves on the port
byte for byte and shows on the screen as the echo returns; what the device sends to place the
caret and colour text (VT100 codes) shows where and how it says, and its clear-screen code
empties the screen."""

import sys

import harness as H

# Doubled letters and digits: a key pressed twice in a row is two characters on the line.
TYPED = "Grüezzi 4422"
RED = (200, 40, 40)


class Screen:
    def __init__(self, window, left, top, width, height):
        self.window, self.left, self.top, self.width, self.height = (
            window, left, top, width, height)

    def cell(self, image, column, row):
        """The pixels of a character cell (counted from 1) in a picture of the screen."""
        x = self.left + (column - 1) * self.width
        y = self.top + (row - 1) * self.height
        return image.crop((x, y, x + self.width, y + self.height)).convert("RGB")

    def background(self, image):
        return self.cell(image, 60, 20).getpixel((0, 0))

    def inked(self, image, column, row, colour=None):
        """Whether a cell shows a character: pixels unlike the screen's background (of the
        colour, when given)."""
        ground = self.background(image)
        for p in self.cell(image, column, row).getdata():
            if colour is None and not H.color_near(p, ground, 60):
                return True
            if colour is not None and H.color_near(p, colour, 70):
                return True
        return False

    def row_ink(self, image, row, columns, caret=None):
        """Which cells of the row show ink, the caret's cell (a blinking block) left out."""
        return [self.inked(image, c, row) for c in range(1, columns + 1) if c != caret]


def journey(j):
    device_side = j.start("echo device", [j.built("tests/sim/kx_sim_panel"), "echo"],
                          stdout_pipe=True, stdin_pipe=True)
    device = device_side.wait_line(r"(/dev/\S+)", "the echo device's path", H.START_BOUND).group(1)
    program = j.start("terminal", [j.built("tests/journeys/kx_journey_terminal"), device],
                      stdout_pipe=True)
    window = j.wait_window("Terminal", H.START_BOUND, process=program)
    left, top, width, height = (int(v) for v in program.wait_line(
        r"cells (-?\d+) (-?\d+) (\d+) (\d+)", "the terminal's cells").groups())
    screen = Screen(window, left, top, width, height)
    j.click(left + 5 * width, top + 5 * height)
    window.wait_focus()
    empty = j.screenshot("before")
    H.check(not any(screen.row_ink(empty, 1, 12, caret=1)),
            "the terminal shows text before any came")

    j.step("text typed, sent and echoed")
    j.type(TYPED)
    sent = TYPED.encode("cp1252")

    def received():
        return bytes.fromhex("".join(line.split()[1] for line in device_side.output_lines()
                                     if line.startswith("received ")))

    try:
        H.wait_until(lambda: len(received()) >= len(sent),
                     f"the device to receive {len(sent)} bytes")
    except H.JourneyFailure:
        pass
    got = received()
    H.check(got == sent, f"the device received {got!r} for the keys '{TYPED}', not {sent!r}")
    caret = len(TYPED) + 1
    want = [ch != " " for ch in TYPED] + [False] * 2
    H.wait_until(lambda: screen.row_ink(j.screenshot(), 1, len(want) + 1, caret) == want,
                 f"the echo of '{TYPED}' to show in the first row")
    j.screenshot("echoed")

    j.step("the device places red text at row 2, column 5")
    device_side.tell((b"\x1b[2;5H\x1b[31mRot\x1b[0m").hex())
    H.wait_until(lambda: all(screen.inked(j.screenshot(), c, 2, RED) for c in (5, 6, 7)),
                 "red text in row 2, columns 5 to 7")
    image = j.screenshot("placed")
    H.check(not any(screen.inked(image, c, 2) for c in (1, 2, 3, 4, 9, 10)),
            "the device's text shows outside columns 5 to 7 of row 2")

    j.step("the device clears the screen")
    device_side.tell((b"\x1b[2J").hex())
    # The caret stays where it was or goes home: neither cell counts.
    H.wait_until(lambda: (lambda image: not any(screen.row_ink(image, 1, 12, caret=1)) and
                          not any(screen.row_ink(image, 2, 12, caret=8)))(j.screenshot()),
                 "the screen to be cleared")


if __name__ == "__main__":
    sys.exit(H.main("serial_terminal", journey))
