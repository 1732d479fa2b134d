"""An installer with two panels on two ports runs Kanterix twice, one window per panel, side by
side. Each window reads, writes, sets the clock and updates the firmware of the panel whose port
it shows, whatever port the other window chose meanwhile (both keep their settings in one file):
the first window's Write reaches panel 1 alone (checked byte for byte in every panel), with the
ports chosen before the reads and with the second window choosing another port between the first
window's Read and Write; each window's status bar and Settings name its own port throughout.
Two windows on one port: the one that does not hold it is told that another program holds the
port, by name, and nothing of it reaches the panel. A new start takes the port chosen last."""

import re
import sys

import harness as H
import panels as PN
import programs as P
from firmware_update import COMPLETE, enc_file, start_bootloader

BAR_UPDATE = 3
# The panels' clock at the start: 2 January 2005, 07:08:09.
PANEL_CLOCK = "5,1,2,7,8,9"


class Window(P.Kanterix):
    """A Kanterix window placed on the screen beside the other one: the windows overlap, so the
    one worked in is brought to the front first, as a person clicks it."""

    def __init__(self, j, executable, at, beside=()):
        # The window already on the screen is not this one's, whatever its title.
        super().__init__(j, executable, before_window=lambda process: list(beside))
        self.window.place(*at)
        self.foreign = []  # the other window's panels, which this one never shows

    def front(self):
        self.window.raise_above()
        self.activate()

    def status(self):
        """The texts of the status bar's panels (and the window's other labels)."""
        return self.window.labels()


def panel_image(first_user):
    """An HX3 panel's image whose first user bears this name: each panel's own."""
    image = PN.hx3_panel()
    PN.put_text(image, PN.hx3_user_name(1), first_user)
    return image


class Panel:
    """A simulated HX3 panel, its image and what reached it."""

    def __init__(self, j, name, first_user, extra=()):
        self.name, self.first_user = name, first_user
        self.image = panel_image(first_user)
        self.process, self.device, self.written = PN.start_panel(
            j, "hx3", self.image, name=name, extra=extra)

    def log(self):
        with open(self.process.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def writes(self):
        return len(re.findall(r"configuration written \(\d+\)", self.log()))

    def bytes_received(self):
        counts = re.findall(r"(\d+) bytes received", self.log())
        return int(counts[-1]) if counts else 0

    def clock_sets(self):
        return len(re.findall(r"clock set to", self.log()))


def read(window, panel, name):
    """Read (F7) in the window: the panel's configuration shows (its first user's name)."""
    window.front()
    window.read_panel(name)
    P.wait_shown(window.window, panel.first_user)
    stray = [p.name for p in window.foreign if window.window.find(p.first_user)]
    H.check(not stray, f"'{window.window.title()}' shows the users of {stray} after its Read")


def written_alone(window, panel, panels, writes, name):
    """Write (F6) in the window: its panel holds the configuration read from it (its n-th write),
    byte for byte; no other panel was written."""
    before = {p.name: p.writes() for p in panels}
    window.front()
    window.write_panel(name)
    H.wait_until(lambda: panel.writes() == writes, f"{panel.name} to be written ({writes})")
    PN.check_written(panel.name, panel.image, panel.process, panel.written,
                     {PN.hx3_user_name(1): panel.first_user}, [PN.HX3_VERSION])
    others = {p.name: p.writes() for p in panels if p is not panel}
    H.check(all(others[n] == before[n] for n in others),
            f"a Write in '{window.window.title()}' reached other panels too: "
            f"{[n for n in others if others[n] != before[n]]}")


def shows_port(window, device, others, name):
    """The window's status bar and Settings name its own port, and no other."""
    H.wait_until(lambda: device in window.status(),
                 f"the status bar of '{window.window.title()}' to name {device}")
    stray = [d for d in others if d in window.status()]
    H.check(not stray, f"the status bar of '{window.window.title()}' names {stray}")
    window.front()
    shown = window.port_shown(name)
    H.check(shown == device, f"the Settings of '{window.window.title()}' show {shown!r}, "
                             f"not its port {device!r}")


def journey(j):
    executable = j.program_folder(j.built("app/Kanterix"),
                                  shipped=("Language", "DefaultConfig", "FirmwareUpdates"))
    panel1 = Panel(j, "panel 1", "Anna Tor Nord")
    panel2 = Panel(j, "panel 2", "Bruno Lager Süd")
    panel3 = Panel(j, "panel 3", "Clara Büro Ost")
    # A written panel's firmware version is empty until the panel restarts: the next read in
    # the first window is of another panel.
    panel4 = Panel(j, "panel 4", "Dora Halle West", ("--clock", PANEL_CLOCK))
    panels = [panel1, panel2, panel3, panel4]

    j.step("the first Kanterix: panel 1's port, the HX3 editor")
    first = Window(j, executable, (0, 0))
    first.front()
    first.open_on_panel(panel1.device, P.Kanterix.DEVICE_HX3)
    first.show_page(1)  # Users

    j.step("a second Kanterix beside it: panel 2's port, the HX3 editor")
    second = Window(j, executable, (380, 434), beside=[first.window])
    first.others, second.others = [second.window], [first.window]
    first.foreign, second.foreign = [panel2, panel3, panel4], [panel1, panel3, panel4]
    second.front()
    second.open_on_panel(panel2.device, P.Kanterix.DEVICE_HX3)
    second.show_page(1)

    j.step("Read in each window, Write in the first")
    read(first, panel1, "first-read")
    read(second, panel2, "second-read")
    written_alone(first, panel1, panels, 1, "first-write")
    first.window.shot("first-written")
    second.window.shot("second-untouched")
    shows_port(first, panel1.device, [p.device for p in first.foreign], "first-settings")
    shows_port(second, panel2.device, [p.device for p in second.foreign], "second-settings")

    j.step("the first reads panel 4, the second chooses panel 3 and reads, Write in the first")
    first.front()
    first.set_port(panel4.device)
    first.foreign = [panel1, panel2, panel3]
    read(first, panel4, "first-read-panel-4")
    second.front()
    second.set_port(panel3.device)
    second.foreign = [panel1, panel2, panel4]
    read(second, panel3, "second-read-panel-3")
    written_alone(first, panel4, panels, 1, "first-write-panel-4")
    shows_port(first, panel4.device, [p.device for p in first.foreign], "first-settings-4")
    shows_port(second, panel3.device, [p.device for p in second.foreign], "second-settings-3")

    j.step("the panel clock in the first window")
    first.front()
    first.show_page(0)  # System Options, with the panel's clock
    sets = {p.name: p.clock_sets() for p in panels}
    P.click_text(j, first.window, "Read Panel Timer", role="push button")
    H.wait_until(lambda: any(n.text == "2005/01/02 07:08:09" for n in
                             first.window.texts(cells=False)), "panel 4's time to show")
    P.click_text(j, first.window, "Set Panel Timer", role="push button")
    H.wait_until(lambda: panel4.clock_sets() == sets[panel4.name] + 1,
                 "panel 4 to tell of its clock being set")
    H.check(all(p.clock_sets() == sets[p.name] for p in first.foreign),
            "the first window's Set Panel Timer set another panel's clock")
    first.window.shot("first-clock")

    j.step("a firmware update in the first window, the second choosing panel 2 again")
    records = [384, 100, 1500]
    firmware = enc_file(j, "HX3 Südtor.enc", True, records)
    boot = start_bootloader(j, "HX3", firmware, "bootloader")
    first.front()
    first.set_port(boot.device)
    second.front()
    second.set_port(panel2.device)
    first.front()
    first.menu(BAR_UPDATE)
    P.answer_file_dialog(j, first.window, firmware, exclude=first.others)
    P.wait_shown(first.window, "Updating progress", role="label")
    H.wait_until(lambda: first.process.holds(boot.device), "the first Kanterix to open the port")
    H.check(not second.process.holds(boot.device), "the second Kanterix holds the bootloader")
    boot.tell("")  # the reset button
    boot.wait_line("reset", "the device's reset")
    boot.wait_line("complete", f"the bootloader to take all {len(records)} records", bound=60)
    P.acknowledge(j, first.window, "update-complete", says=re.escape(COMPLETE),
                  exclude=first.others)
    H.wait_until(lambda: not first.process.holds(boot.device),
                 "the first Kanterix to close the port after the update")
    errors = [line for line in boot.output_lines() if line.startswith("error")]
    H.check(not errors, f"the bootloader found: {errors}")
    H.check(boot.device in first.status(),
            "the first window's status bar does not name the bootloader's port after the update")

    j.step("both windows on panel 1's port: the one that does not hold it is refused")
    first.front()
    first.set_port(panel1.device)
    second.front()
    second.set_port(panel1.device)
    first.front()
    j.key("F2")  # Connect: the first window holds the port
    H.wait_until(lambda: first.process.holds(panel1.device), "the first Kanterix to hold panel 1")
    received, writes = panel1.bytes_received(), panel1.writes()
    busy = (rf"Unable to open com port {re.escape(panel1.device)}: another program holds it\. "
            r"Close that program, then try again\.")
    second.front()
    j.key("F7")
    P.acknowledge(j, second.window, "read-refused", says=busy, exclude=second.others)
    second.front()
    j.key("F6")
    P.acknowledge(j, second.window, "write-refused", says=busy, exclude=second.others)
    H.check(not second.process.holds(panel1.device), "the second Kanterix holds panel 1's port")
    H.pause(1)  # the panel tells what it received every tenth of a second
    H.check(panel1.bytes_received() == received and panel1.writes() == writes,
            f"panel 1 received {panel1.bytes_received() - received} bytes from the refused "
            f"window")
    first.front()
    j.key("F8")  # Disconnect
    H.wait_until(lambda: not first.process.holds(panel1.device),
                 "the first Kanterix to let panel 1's port go")

    j.step("the second window chooses panel 3; a new start takes it")
    second.front()
    second.set_port(panel3.device)
    for window in (first, second):
        window.front()
        window.exit()
        window.wait_exit()
    third = P.Kanterix(j, executable)
    shown = third.port_shown("after-restart")
    H.check(shown == panel3.device, f"a new start shows the port {shown!r}, not the one chosen "
                                    f"last, {panel3.device!r}")


if __name__ == "__main__":
    sys.exit(H.main("two_windows", journey))
