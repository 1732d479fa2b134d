"""The journeys' harness: an X server of their own, the real programs started in a private folder,
real pointer and keyboard input through the XTest extension, windows awaited by title, pictures
of the screen and the pixels in them, and the texts of the windows as the desktop's accessibility
interface reads them (a private session bus per journey, the programs' own AT-SPI bridge).

Every wait has a bound and watches for something to happen (a window mapped, a file written, a
process ended, the screen changed); nothing waits a fixed time. Whatever a journey starts is ended
by its process id when it ends. A failed journey keeps its screenshots and logs in its output
folder and says where they are; a journey that passes leaves nothing behind.

A journey stopped from outside (SIGTERM, SIGINT, SIGHUP) or at the end of its time fails at the
next point where it may be left (a pause between two looks of a wait, a call to a program's
accessibility interface), never inside the X library, whose connection a stop in mid-request
would leave waiting for good. A watchdog thread, woken by the signal itself, ends the journey
from outside when it has not ended within STOP_GRACE seconds of that: its programs, X server
and mounts, after a last screenshot over a connection of its own. As root a journey runs in a
mount namespace of its own, so that what it mounts goes with its last process however it ends.
"""

import contextlib
import ctypes

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import dbus
from PIL import Image, ImageChops
from Xlib import X, XK, display as xdisplay, error as xerror
from Xlib.protocol import event as xevent
from Xlib.ext import xtest

# Bounds of the waits, as on a quiet machine: a program starts in a few seconds; nothing a
# journey waits for takes longer unless it is broken. On a busy one a wait's bound is moved on by
# the time the journey's programs and the harness waited for a processor meanwhile (the looks
# and the work looked for took that much longer), up to LOAD_STRETCH times the bound more, and
# a wait never fails before it has looked MIN_LOOKS times.
START_BOUND = 30.0
STEP_BOUND = 15.0
LOAD_STRETCH = 4.0
MIN_LOOKS = 3
# One call to a program's accessibility interface: it answers from its event loop, at once
# unless the program hangs.
CALL_BOUND = 5.0
# A journey's whole time when its registration names none (the test runner's limit is longer),
# counted from the start of its process, as the test runner counts its own.
TIME_LIMIT = 165.0
# How long the programs of a journey that closes have to end, together, once asked; then they
# are killed. The desktop's servers and the X server get as long after them.
CLOSE_BOUND = 3.0
# The wheel's buttons, which scroll and never make a double click.
WHEEL_BUTTONS = (4, 5, 6, 7)
# What a press waits beyond the programs' double-click interval after the last one at its place:
# the X server's clock may tick in steps of a millisecond or so.
DOUBLE_CLICK_MARGIN = 0.02
# How long a stopped journey has to end by itself (its failure told, its programs ended) before
# the watchdog ends it: the test runner's own limit comes 15 s after the journey's, which covers
# this grace, the watchdog's last screenshot and its kills.
STOP_GRACE = 8.0


class JourneyFailure(Exception):
    pass


class PopupFlashed(JourneyFailure):
    """Pop-up windows opened while one was awaited, but closed again at once."""


class Stopped(BaseException):
    """The journey ran out of its time or was stopped by a signal. Not an Exception: a journey's
    `except JourneyFailure` that names what it waited for must not take it for a failed look
    and go on."""


class _Stop:
    """Why the journey was stopped (None while it runs), and whether the main thread was told."""

    def __init__(self, time_limit):
        self.reason = None
        self.raised = False
        self.pausing = False  # the main thread pauses in one of the harness's waits
        self.time_limit = time_limit
        self.finished = threading.Event()

    def reason_of(self, number):
        if number == signal.SIGALRM:
            return f"ran out of its {self.time_limit:g} s"
        try:
            name = signal.Signals(number).name
        except ValueError:
            name = f"signal {number}"
        return f"stopped from outside by {name}"


_stop = None
_STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM)


def _on_stop_signal(number, _frame):
    s = _stop
    if s.reason is None:
        s.reason = s.reason_of(number)
    if s.pausing and not s.raised:
        s.raised = True
        raise Stopped(s.reason)


def check_stopped():
    """Raises Stopped, once, when the journey was stopped: called where it may be left."""
    s = _stop
    if s is not None and s.reason is not None and not s.raised:
        s.raised = True
        raise Stopped(s.reason)


@contextlib.contextmanager
def _pause():
    """A pause of a wait (a sleep, a select): a stop that comes meanwhile ends the journey here."""
    s = _stop
    if s is None:
        yield
        return
    s.pausing = True
    try:
        check_stopped()
        yield
    finally:
        s.pausing = False
    check_stopped()


def pause(seconds):
    with _pause():
        time.sleep(seconds)


def _select(readable, timeout):
    with _pause():
        return select.select(readable, [], [], timeout)[0]


def readable_within(files, deadline):
    """A pause of a wait (see Deadline) until one of the files can be read, at most a tenth of
    a second; returns those that can."""
    return _select(files, min(max(deadline.left(), 0.01), 0.1))


def _die_with_harness():
    """In a child before it runs: it is killed when the harness dies, however the harness ends
    (a test runner's time-out kills it outright)."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


# The journey that runs: when a wait fails, its programs that ended during the wait are named
# first (a program that died is the fault, not what the journey waited for).
_journey = None


def _running():
    if _journey is None:
        return []
    everything = _journey.processes + _journey.desktop + [_journey.xvfb]
    return [p for p in everything if p is not None and p.running()]


def _failure(message, running):
    """The failure of a wait that began while `running` ran: those of them that ended since
    come first, with how they ended."""
    ended = [p for p in running if not p.running()]
    if not ended:
        return JourneyFailure(message)
    said = "; ".join(p.how_ended() for p in ended)
    return JourneyFailure(f"{said}, while the journey waited; {message}")


def _processor_waits(pids):
    """How long each process's main thread has waited for a processor so far, in seconds (the
    scheduler's run-queue time); a process that is gone is left out."""
    waits = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/schedstat") as f:
                waits[pid] = int(f.read().split()[1]) / 1e9
        except (OSError, ValueError, IndexError):
            pass
    return waits


class Hindrance:
    """How long the harness and the journey's programs (its X server and desktop included) have
    waited for a processor since it was made: the longest any one of them waited, in seconds.
    What a busy machine adds to the time of a thing the journey waits for or measures."""

    def __init__(self):
        self.waits = _processor_waits([os.getpid()] + [p.pid for p in _running()])

    def seconds(self):
        now = _processor_waits(self.waits)
        return max([now[pid] - before for pid, before in self.waits.items() if pid in now],
                   default=0.0)


class Deadline:
    """The end of a wait of `bound` seconds on a machine as busy as it is meanwhile: moved on by
    the longest time the harness or one of the journey's programs (its X server and desktop
    included) waited for a processor since the wait began, up to LOAD_STRETCH times the bound,
    and never before the wait has looked MIN_LOOKS times (a look that takes seconds on a busy
    machine is not cut to one). With `stretch` False it is the bound alone (a wait whose bound
    is what the journey checks)."""

    def __init__(self, bound, stretch=True):
        self.bound = bound
        self.stretch = stretch
        self.started = time.monotonic()
        self.looks = 0
        self.hindered = 0.0
        self.hindrance = Hindrance() if stretch else None

    def looked(self):
        self.looks += 1

    def left(self):
        """Seconds to the end as known now (the bound alone until it has passed)."""
        return self.started + self.bound + self.hindered - time.monotonic()

    def passed(self):
        if self.left() > 0:
            return False
        if not self.stretch:
            return True
        if self.looks < MIN_LOOKS:
            return False
        self.hindered = min(self.hindrance.seconds(), LOAD_STRETCH * self.bound)
        return self.left() <= 0

    def __str__(self):
        """The wait as it went: "15 s", or on a busy machine "15 s (41 s on the clock: ...)"."""
        took = time.monotonic() - self.started
        if took < self.bound + 1:
            return f"{self.bound:.0f} s"
        said = f"{self.bound:.0f} s ({took:.0f} s on the clock"
        if self.hindered >= 1:
            said += f", {self.hindered:.0f} s of it spent waiting for a processor"
        return f"{said}; {self.looks} looks of {took / max(self.looks, 1):.1f} s)"


def wait_until(predicate, what, bound=STEP_BOUND, interval=0.05, stretch=True):
    """Polls `predicate` until it returns a true value (returned) or the wait's Deadline of
    `bound` seconds passes."""
    running = _running()
    deadline = Deadline(bound, stretch)
    while True:
        value = predicate()
        deadline.looked()
        if value:
            return value
        if deadline.passed():
            raise _failure(f"waited {deadline} for {what}", running)
        pause(interval)


class Process:
    def __init__(self, name, popen, log_path):
        self.name = name
        self.popen = popen
        self.log_path = log_path
        self.ended_by_journey = False

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def how_ended(self):
        """'Kanterix died of SIGSEGV (status -11); its log: ...' for a process that ended."""
        status = self.popen.returncode
        if self.ended_by_journey:
            how = f"{self.name} was ended by the journey (status {status})"
        elif status is not None and status < 0:
            try:
                name = signal.Signals(-status).name
            except ValueError:
                name = f"signal {-status}"
            how = f"{self.name} died of {name} (status {status})"
        else:
            how = f"{self.name} ended with status {status}"
        return f"{how}; its log: {self.log_path}"

    def wait_exit(self, bound, what=None):
        deadline = Deadline(bound)
        while self.popen.poll() is None:
            deadline.looked()
            if deadline.passed():
                raise JourneyFailure(f"{what or self.name} still running after {deadline}")
            pause(0.02)
        return self.popen.returncode

    def session(self):
        """The ids of the processes of this one's session (it leads one of its own): those it
        started, such as a crash reporter, whether or not it still runs."""
        ids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == self.pid and fields[0] != "Z":
                ids.append(int(entry))
        return ids

    def command_lines(self):
        """The command lines of the processes of this one's session, itself included."""
        out = []
        for pid in self.session():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    out.append(f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip())
            except OSError:
                pass
        return out

    def wait_exit_watching(self, bound, what=None):
        """Waits for the process to end and returns the command lines of the other processes
        of its session that ran meanwhile (what it started on its way out)."""
        seen = set()
        deadline = Deadline(bound)
        while self.running():
            for line in self.command_lines()[1:] if self.running() else []:
                if line:
                    seen.add(line)
            deadline.looked()
            check(not deadline.passed(), f"{what or self.name} still running after {deadline}")
            pause(0.01)
        return sorted(seen)

    def end(self, bound=5.0):
        """Ends the process and those it started, each by its id: asked first, then forced
        `bound` seconds later."""
        end_together([self], bound)

    def holds(self, path):
        """Whether the process has the file open (a serial port: the device's path)."""
        folder = f"/proc/{self.pid}/fd"
        try:
            entries = os.listdir(folder)
        except OSError:
            return False
        for entry in entries:
            try:
                if os.readlink(os.path.join(folder, entry)) == path:
                    return True
            except OSError:
                pass
        return False

    def tell(self, line):
        """Writes a line to the process's standard input (it was started with stdin_pipe)."""
        try:
            self.popen.stdin.write(line.encode() + b"\n")
            self.popen.stdin.flush()
        except OSError as e:
            raise JourneyFailure(f"{self.name} takes no more input: {e}")

    def output_lines(self):
        """Every line the process has printed so far (it was started with stdout_pipe; not to
        be mixed with read_lines)."""
        if not hasattr(self, "_lines"):
            self._lines, self._partial, self._consumed = [], b"", 0
        out = self.popen.stdout
        while select.select([out], [], [], 0)[0]:
            chunk = os.read(out.fileno(), 65536)
            if not chunk:
                break
            self._partial += chunk
        *complete, self._partial = self._partial.split(b"\n")
        self._lines += [line.decode("utf-8", "replace") for line in complete]
        return self._lines

    def wait_line(self, pattern, what, bound=STEP_BOUND):
        """Waits for a line matching the regular expression (whole) among those printed after
        the last line this returned; returns its match."""
        regex = re.compile(pattern)

        def found():
            lines = self.output_lines()
            for index in range(self._consumed, len(lines)):
                m = regex.fullmatch(lines[index])
                if m:
                    self._consumed = index + 1
                    return m
            if not self.running():
                raise JourneyFailure(f"{self.how_ended()}, before it printed {what}")
            return None

        try:
            return wait_until(found, what, bound)
        except JourneyFailure as e:
            raise JourneyFailure(f"{e}; {self.name} printed last: {self._lines[-5:]}")

    def read_lines(self, count, bound):
        """The first `count` lines the process prints (it was started with stdout_pipe)."""
        lines, buffer = [], b""
        deadline = Deadline(bound)
        out = self.popen.stdout
        while len(lines) < count:
            deadline.looked()
            check(not deadline.passed(),
                  f"{self.name} printed {len(lines)} of {count} lines in {deadline}")
            ready = readable_within([out], deadline)
            if not ready:
                continue
            chunk = os.read(out.fileno(), 4096)
            check(chunk, f"{self.name} closed its output after {len(lines)} lines")
            buffer += chunk
            while b"\n" in buffer and len(lines) < count:
                line, buffer = buffer.split(b"\n", 1)
                lines.append(line.decode("utf-8", "replace"))
        return lines


def _sessions(leaders):
    """The live processes of the sessions the given processes lead: {leader: [pids]}, read in
    one pass over /proc."""
    members = {pid: [] for pid in leaders}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        session = int(fields[3])
        if session in members and fields[0] != "Z":
            members[session].append(int(entry))
    return members


def end_together(processes, bound=CLOSE_BOUND):
    """Ends the processes given and those each started (its session), each by its id: all are
    asked at once, given `bound` seconds together, and what is left is killed. Ending them one
    after another would give each its own time, which a busy machine adds up."""
    processes = [p for p in processes if p is not None]
    for p in processes:
        p.ended_by_journey = p.ended_by_journey or p.running()
    asked = _sessions([p.pid for p in processes])
    for pid in [pid for pids in asked.values() for pid in pids]:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline and any(_sessions([p.pid for p in processes]).values()):
        time.sleep(0.02)
    for pids in _sessions([p.pid for p in processes]).values():
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    for p in processes:
        if p.running():
            try:
                os.kill(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    for p in processes:
        try:
            p.popen.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass


class Window:
    """A top-level X window of a program under test."""

    def __init__(self, journey, xwin):
        self.journey = journey
        self.xwin = xwin

    @property
    def id(self):
        return self.xwin.id

    def title(self):
        return self.journey.title_of(self.xwin)

    def geometry(self):
        """(x, y, width, height) on the screen."""
        g = self.xwin.get_geometry()
        origin = self.xwin.translate_coords(self.journey.root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def mapped(self):
        try:
            return self.xwin.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def icons(self):
        """The window's icons as the window manager reads them: {size: RGB image}."""
        try:
            p = self.xwin.get_full_property(self.journey.atom_net_icon, X.AnyPropertyType,
                                            sizehint=1 << 16)
        except xerror.XError:
            return {}
        values = list(p.value) if p else []
        icons = {}
        while len(values) >= 2:
            w, h = values[0], values[1]
            pixels = values[2:2 + w * h]
            del values[:2 + w * h]
            if w <= 0 or h <= 0 or len(pixels) < w * h:
                break
            image = Image.new("RGB", (w, h))
            image.putdata([((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in pixels])
            icons[(w, h)] = image
        return icons

    def place(self, x, y):
        """Moves the window to (x, y) on the screen, as a person drags a window aside to see
        another beside it (the journeys' desktop has no window manager), once it lies there."""
        self.xwin.configure(x=x, y=y)
        self.journey.display.sync()
        wait_until(lambda: self.geometry()[:2] == (x, y),
                   f"window '{self.title()}' to lie at {x},{y}")

    def raise_above(self):
        """Puts the window above the others, as a window manager does at a click on its frame,
        and waits until it is drawn there."""
        self.xwin.configure(stack_mode=X.Above)
        self.journey.display.sync()
        self.wait_drawn()

    def to_screen(self, x, y):
        gx, gy, _, _ = self.geometry()
        return gx + x, gy + y

    def click(self, x, y, button=1):
        self.journey.click(*self.to_screen(x, y), button=button)

    def shot(self, name=None):
        """A picture of this window as the user sees it; with a name it is kept among the
        journey's artefacts."""
        gx, gy, w, h = self.geometry()
        image = self.journey.screenshot().crop((gx, gy, gx + w, gy + h))
        if name:
            self.journey.keep(image, name)
        return image

    def wait_drawn(self, bound=STEP_BOUND):
        """Waits until a picture of the window is one of the two before it: it has drawn itself.
        A blinking cursor only swaps two pictures, which on a busy machine (a picture taking
        about a blink) may never repeat twice in a row."""
        last = []

        def same():
            data = self.shot().tobytes()
            if data in last:
                return True
            last[:] = [data, *last[:1]]
            return False

        wait_until(same, f"window '{self.title()}' to be drawn", bound, interval=0.03)
        return self

    def text_rows(self, box=None, threshold=128, gap=1):
        """The lines of text of this window (a menu, a list) or of a box of it (left, top,
        right, bottom), top to bottom, as (top, bottom) in the window."""
        image = self.shot()
        w, h = image.size
        left, top, right, bottom = box or (2, 2, w - 2, h - 2)
        # Turned a quarter to the left, the picture's rows are the columns of the turned one.
        return dark_runs(image.rotate(90, expand=True), (top, w - right, bottom, w - left),
                         threshold, gap)

    def wait_focus(self, bound=STEP_BOUND):
        """Waits until the keyboard goes to this window (or a window inside it)."""
        self.journey.wait_focus(self, bound)
        return self

    def wait_gone(self, bound=STEP_BOUND):
        wait_until(lambda: not self.mapped(), f"window '{self.title()}' to close", bound)

    def ask_to_close(self):
        """What a window manager's close button does: the WM_DELETE_WINDOW message, to a window
        that says it takes it."""
        d = self.journey.display
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        taken = self.xwin.get_full_property(protocols, X.AnyPropertyType)
        check(taken and delete in taken.value,
              f"the window '{self.title()}' takes no close request from a window manager")
        message = xevent.ClientMessage(window=self.xwin, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.xwin.send_event(message, event_mask=X.NoEventMask)
        d.sync()

    def texts(self, cells=True):
        """The window's accessible objects on the screen (see Journey.texts)."""
        return self.journey.texts(self, cells)

    def menu_items(self):
        """The captions of the window's menu bar as the program lays them out: [(text, (left,
        right))] in the window, left to right."""
        return self.journey.menu_items(self)

    def labels(self):
        """The texts of the window's labels, top to bottom as read."""
        return [n.text for n in self.texts(cells=False) if n.role == "label" and n.text]

    def message(self):
        """What a message box says: the texts of its labels, one line each (its buttons not)."""
        return "\n".join(self.labels())

    def find(self, text, role=None, cells=True):
        """The accessible objects showing exactly `text` (of that role, when given)."""
        return [n for n in self.texts(cells) if n.text == text and (role is None or n.role == role)]


ACCESSIBLE_ROOT = "/org/a11y/atspi/accessible/root"
_ACCESSIBLE = "org.a11y.atspi.Accessible"
_STATE_FOCUSED = 12
_STATE_SELECTED = 23
_STATE_SHOWING = 25
# Roles whose text is their content rather than their name.
_TEXT_ROLES = ("text", "password text", "entry", "paragraph", "terminal", "document text")


class Node:
    """One accessible object as it was read: role ("label", "push button", "table cell"...),
    name (a label's or button's text, a cell's value, a window's title), text (an edit field's
    content, else the name), box (x, y, width, height on the screen), whether it has the
    program's keyboard focus (a table's current cell) and whether it is selected."""

    def __init__(self, role, name, text, box, depth, focused=False, selected=False):
        self.role, self.name, self.text, self.box, self.depth = role, name, text, box, depth
        self.focused, self.selected = focused, selected

    def centre(self):
        x, y, w, h = self.box
        return x + w // 2, y + h // 2

    def __repr__(self):
        return f"{self.role} '{self.text}'"


class Accessible:
    """An object of a program's accessibility tree on the journey's accessibility bus."""

    def __init__(self, journey, bus_name, path):
        self.journey = journey
        self.bus_name = str(bus_name)
        self.path = str(path)
        self.proxy = journey.a11y.get_object(self.bus_name, self.path, introspect=False)

    def _call(self, interface, method, *args):
        check_stopped()
        return getattr(self.proxy, method)(*args, dbus_interface=interface, timeout=CALL_BOUND)

    def name(self):
        return str(self._call("org.freedesktop.DBus.Properties", "Get", _ACCESSIBLE, "Name"))

    def role(self):
        return str(self._call(_ACCESSIBLE, "GetRoleName"))

    def state(self):
        low, *_ = self._call(_ACCESSIBLE, "GetState")
        return int(low)

    def showing(self):
        return bool(self.state() >> _STATE_SHOWING & 1)

    def children(self):
        return [Accessible(self.journey, n, p) for n, p in self._call(_ACCESSIBLE, "GetChildren")]

    def extents(self):
        try:
            return tuple(int(v) for v in self._call("org.a11y.atspi.Component", "GetExtents", 0))
        except dbus.DBusException:
            return (0, 0, 0, 0)

    def text(self, role=None):
        """An edit field's content; the name of anything else."""
        if (role or self.role()) in _TEXT_ROLES:
            try:
                return str(self._call("org.a11y.atspi.Text", "GetText", 0, -1))
            except dbus.DBusException:
                pass
        return self.name()

    def hides_text(self):
        """Whether the object is an edit that hides its text: a password field's role, or as
        Qt's bridge shows one (a text's role): characters it has but does not give. An empty
        one cannot tell; one that is gone does not."""
        try:
            count = self._call("org.freedesktop.DBus.Properties", "Get", "org.a11y.atspi.Text",
                               "CharacterCount")
            return self.role() == "password text" or (
                int(count) > 0 and not self._call("org.a11y.atspi.Text", "GetText", 0, -1))
        except dbus.DBusException:
            return False

    def readings(self):
        """Every text a screen reader may read of the object when it speaks of it (at an event
        about it): its name and description, and through its text interface the whole text,
        each character, word, sentence and line at every offset, before and after it, and the
        selections. [] for an object that is gone."""
        texts = []

        def ask(interface, method, *args):
            try:
                return self._call(interface, method, *args)
            except dbus.DBusException:
                return None  # gone, or a method the bridge does not offer

        for prop in ("Name", "Description"):
            value = ask("org.freedesktop.DBus.Properties", "Get", _ACCESSIBLE, prop)
            if value is not None:
                texts.append(str(value))
        text = "org.a11y.atspi.Text"
        count = ask("org.freedesktop.DBus.Properties", "Get", text, "CharacterCount")
        if count is None:
            return texts
        texts.append(str(ask(text, "GetText", 0, -1) or ""))
        for offset in range(int(count) + 1):
            character = ask(text, "GetCharacterAtOffset", offset)
            if character:
                texts.append(chr(int(character)))
            for boundary in range(7):
                for method in ("GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"):
                    answer = ask(text, method, offset, boundary)
                    if answer:
                        texts.append(str(answer[0]))
            for granularity in range(5):
                answer = ask(text, "GetStringAtOffset", offset, granularity)
                if answer:
                    texts.append(str(answer[0]))
        for index in range(int(ask(text, "GetNSelections") or 0)):
            selection = ask(text, "GetSelection", index)
            if selection:
                texts.append(str(ask(text, "GetText", int(selection[0]), int(selection[1])) or ""))
        return [t for t in texts if t]


class BusEvent:
    """One event a program's bridge sent on the accessibility bus: its kind ("TextChanged",
    "TextCaretMoved", "StateChanged"...), its detail ("insert", "delete", "focused"...), the
    object it is about (the sender's bus name and path) and every text it carries."""

    def __init__(self, member, sender, path, strings, variant):
        self.member, self.sender, self.path, self.strings = member, sender, path, strings
        self.detail = strings[0] if strings else ""
        # Its data: the text inserted or deleted; None when it carries no text.
        self.data = variant[0] if variant else None

    def __repr__(self):
        return f"{self.member} {self.strings} from {self.path}"


class BusEvents:
    """The events the programs send on the desktop's accessibility bus, heard as a screen reader
    hears them: the journey registers with the desktop's registry as a listener to every
    object event (a bridge sends only what someone listens to), and a bus monitor writes what
    comes down among the artefacts, from where it is read. Made before the programs start."""

    _SIGNAL = re.compile(r"^signal .*sender=(\S+) .*path=([^;]+); interface=org\.a11y\.atspi\."
                         r"Event\.\w+; member=(\w+)")
    _STRING = re.compile(r'^\s*(variant\s+)?string "(.*)"\s*$')

    def __init__(self, journey):
        self.j = journey
        registry = journey.a11y.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                           introspect=False)
        rules = [f"type='signal',interface='org.a11y.atspi.Event.{kind}'"
                 for kind in ("Object", "Focus", "Window")]
        self.monitor = journey.start("bus events", ["dbus-monitor", "--address",
                                                    journey.a11y_address] + rules, keep=False)
        journey.desktop.append(self.monitor)
        # The monitor's own name on the bus is its first line.
        wait_until(lambda: os.path.getsize(self.monitor.log_path) > 0 or
                   check(self.monitor.running(), "the bus monitor ended at its start"),
                   "the accessibility bus's monitor", START_BOUND)
        registry.RegisterEvent("object:", dbus.Array([], signature="s"), "",
                               dbus_interface="org.a11y.atspi.Registry", timeout=CALL_BOUND)
        self.events = []
        self._read = 0
        self._pending = None

    def _take(self):
        with open(self.monitor.log_path, "rb") as f:
            f.seek(self._read)
            chunk = f.read()
        # Only whole lines; a message is whole once the next one has begun.
        chunk = chunk[:chunk.rfind(b"\n") + 1]
        self._read += len(chunk)
        for line in chunk.decode("utf-8", "replace").splitlines():
            if not line.startswith(" "):
                if self._pending:
                    self.events.append(BusEvent(*self._pending))
                head = self._SIGNAL.match(line)
                self._pending = (head.group(3), head.group(1), head.group(2), [], []) \
                    if head else None
            elif self._pending:
                string = self._STRING.match(line)
                if string:
                    self._pending[3].append(string.group(2))
                    if string.group(1) and not self._pending[4]:
                        self._pending[4].append(string.group(2))

    def mark(self):
        """Where the events heard so far end: the start of those `since` returns."""
        self._take()
        return len(self.events)

    def since(self, mark, settle=None):
        """The events heard since the mark. With `settle`, what a gesture made the programs
        say is waited for first: until an event of that kind has come (a text changed, a caret
        moved...) and nothing more has come for a moment."""
        def heard():
            self._take()
            # The last message as far as it came (taken whole once the next one begins).
            return self.events[mark:] + ([BusEvent(*self._pending)] if self._pending else [])

        if settle:
            wait_until(lambda: any(e.member == settle for e in heard()),
                       f"a {settle} event on the accessibility bus")
            last = None
            while last != len(heard()):
                last = len(heard())
                pause(0.3)
        return heard()


class Journey:
    """One journey's X server, private folder, programs and artefacts."""

    def __init__(self, name, out_dir, screen=(1280, 1024), time_zone=None):
        self.name = name
        self.out_dir = os.path.abspath(out_dir)
        self.screen_size = screen
        self.time_zone = time_zone  # the programs' TZ, when the journey names one
        self.processes = []
        self.shots = 0
        self.remapped = {}
        self.pointer = (0, 0)  # where the harness last moved the pointer
        self._last_press = {}  # button: (place, monotonic time once the X server had it)
        self._hints = None  # the program that tells the double-click hints
        self._double_click = None  # those hints, once read
        self.click_waits = []  # how long each click waited for the double-click time to pass
        self.map_log = []
        self.display = None
        self.xvfb = None
        self.build = None
        self.lang = "C.UTF-8"
        self.session_bus_address = None
        self.desktop = []  # the session bus and the accessibility bus launcher
        self.a11y = None
        self.a11y_address = None
        self.started = time.monotonic()
        self.steps = []
        self.mounts = []  # what the journey mounted, unmounted when it closes
        # What a journey adds to the world of the programs it starts next (a preloaded library);
        # None takes a variable away.
        self.extra_env = {}
        if os.path.exists(self.out_dir):
            shutil.rmtree(self.out_dir)
        self.home = os.path.join(self.out_dir, "home")
        for sub in ("home", "home/config", "home/data", "home/cache", "home/tmp", "artefacts"):
            os.makedirs(os.path.join(self.out_dir, sub), mode=0o700)
        self.artefacts = os.path.join(self.out_dir, "artefacts")
        # The buses' sockets live in the runtime folder, and a socket's path holds at most 107
        # bytes: the folder is a short private one in /tmp, wherever the build lies.
        self.runtime = tempfile.mkdtemp(prefix="kx-journey-", dir="/tmp")

    # ---- the X server --------------------------------------------------------------------

    def start_x(self):
        read_fd, write_fd = os.pipe()
        w, h = self.screen_size
        log = open(os.path.join(self.artefacts, "Xvfb.log"), "wb")
        popen = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=_die_with_harness)
        os.close(write_fd)
        self.xvfb = Process("Xvfb", popen, log.name)
        number = b""
        deadline = Deadline(START_BOUND)
        while not number.endswith(b"\n"):
            deadline.looked()
            check(not deadline.passed() and self.xvfb.running(),
                  f"Xvfb did not report its display ({deadline})")
            if _select([read_fd], 0.1):
                chunk = os.read(read_fd, 32)
                check(chunk, "Xvfb closed its display pipe")
                number += chunk
        os.close(read_fd)
        self.display_name = ":" + number.decode().strip()
        self.display = xdisplay.Display(self.display_name)
        check(self.display.has_extension("XTEST"), "the X server has no XTest extension")
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.atom_net_name = self.display.intern_atom("_NET_WM_NAME")
        self.atom_utf8 = self.display.intern_atom("UTF8_STRING")
        self.atom_net_icon = self.display.intern_atom("_NET_WM_ICON")
        self.display.sync()
        self.start_desktop_bus()
        # What the programs take for a double click, read when a click first needs it.
        clicks = os.path.join(self.build or "", "tests/journeys/kx_journey_clicks")
        if self.build and os.path.exists(clicks):
            self._hints = self.start("double-click-hints", [clicks, "--hints"],
                                     stdout_pipe=True, keep=False,
                                     # Not on the accessibility bus, where the journey reads its
                                     # programs.
                                     env={"QT_ACCESSIBILITY": "0",
                                          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None})


    # ---- the desktop's buses -------------------------------------------------------------

    def start_desktop_bus(self):
        """A session bus of the journey's own, with the accessibility bus launcher on it, and
        assistive technologies on (as on a desktop with a screen reader running): the
        programs' toolkit then publishes their windows, labels, buttons, boxes and
        cells on the accessibility bus, from which the journey reads them."""
        launcher = "/usr/libexec/at-spi-bus-launcher"
        check(shutil.which("dbus-daemon") and os.path.exists(launcher),
              "dbus-daemon or at-spi2-core is not installed (./dev test installs them)")
        runtime = self.runtime
        config = os.path.join(self.out_dir, "session-bus.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={runtime}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.artefacts, "session-bus.log"), "wb")
        popen = subprocess.Popen(
            ["dbus-daemon", "--config-file", config, "--nofork", f"--print-address={write_fd}"],
            pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=_die_with_harness)
        os.close(write_fd)
        bus = Process("session bus", popen, log.name)
        self.desktop.append(bus)
        address = b""
        deadline = Deadline(START_BOUND)

        def said():
            try:
                bus.popen.wait(timeout=1)  # its last words written
            except subprocess.TimeoutExpired:
                pass
            with open(log.name, "rb") as f:
                return f.read().decode("utf-8", "replace").strip() or "nothing"

        while not address.endswith(b"\n"):
            deadline.looked()
            check(not deadline.passed() and bus.running(), f"the session bus did not report its "
                  f"address ({deadline}); it said: {said()}")
            if _select([read_fd], 0.1):
                chunk = os.read(read_fd, 256)
                check(chunk, f"the session bus closed its address pipe; it said: {said()}")
                address += chunk
        os.close(read_fd)
        self.session_bus_address = address.decode().strip()
        self.desktop.append(self.start("accessibility bus", [launcher, "--launch-immediately"],
                                       keep=False))
        session = dbus.bus.BusConnection(self.session_bus_address)
        wait_until(lambda: session.name_has_owner("org.a11y.Bus"),
                   "the accessibility bus launcher", START_BOUND)
        bus_object = session.get_object("org.a11y.Bus", "/org/a11y/bus", introspect=False)
        a11y_address = bus_object.GetAddress(dbus_interface="org.a11y.Bus", timeout=START_BOUND)
        self.a11y_address = str(a11y_address)
        self.a11y = dbus.bus.BusConnection(self.a11y_address)
        session.close()

    def accessible_apps(self):
        """The programs on the accessibility bus, as the desktop's registry lists them."""
        try:
            root = Accessible(self, "org.a11y.atspi.Registry", ACCESSIBLE_ROOT)
            return root.children()
        except dbus.DBusException:
            return []

    def accessible(self, window):
        """The accessible object of a top-level window: the one of its title that lies where
        the window lies (a program may show two windows of one title)."""
        title = window.title()
        gx, gy, gw, gh = window.geometry()
        best = None
        for app in self.accessible_apps():
            try:
                frames = app.children()
            except dbus.DBusException:
                continue
            for frame in frames:
                try:
                    if frame.name() != title or not frame.showing():
                        continue
                    x, y, w, h = frame.extents()
                except dbus.DBusException:
                    continue
                distance = abs(x - gx) + abs(y - gy) + abs(w - gw) + abs(h - gh)
                if best is None or distance < best[0]:
                    best = (distance, frame)
        return best[1] if best else None

    def texts(self, window, cells=True):
        """What the window shows, as its accessible objects: [Node], depth first, only those
        on the screen (a hidden page's controls are left out); with `cells` False the cells of
        tables are left out (a long table takes a while to read)."""
        frame = wait_until(lambda: self.accessible(window),
                           f"window '{window.title()}' on the accessibility bus")
        nodes = []

        def walk(obj, depth):
            for child in obj.children():
                try:
                    state = child.state()
                    if not state >> _STATE_SHOWING & 1:
                        continue
                    role = child.role()
                    if not cells and role in ("table cell", "cell"):
                        continue
                    node = Node(role, child.name(), child.text(role), child.extents(), depth,
                                bool(state >> _STATE_FOCUSED & 1),
                                bool(state >> _STATE_SELECTED & 1))
                except dbus.DBusException:
                    continue  # gone while it was read
                nodes.append(node)
                walk(child, depth + 1)

        walk(frame, 0)
        return nodes

    def menu_items(self, window):
        """See Window.menu_items: the items of the menu bar among the window's children."""
        frame = wait_until(lambda: self.accessible(window),
                           f"window '{window.title()}' on the accessibility bus")
        gx, _, _, _ = window.geometry()
        items = []
        try:
            for child in frame.children():
                if child.role() != "menu bar":
                    continue
                for item in child.children():
                    if item.showing():
                        x, _, w, _ = item.extents()
                        items.append((item.name(), (x - gx, x - gx + w - 1)))
        except dbus.DBusException:
            return []  # the bar changed while it was read
        return sorted(items, key=lambda i: i[1])

    # ---- programs ------------------------------------------------------------------------

    def built(self, relative):
        """A program or file of the build folder."""
        path = os.path.join(self.build, relative)
        check(os.path.exists(path), f"{path} is not built")
        return path

    def environment(self):
        """A private world: home, XDG folders, registry files and temporary folder of this journey."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "KX_", "DBUS_", "WAYLAND_", "LC_"))
               and k != "LANGUAGE"}
        h = self.home
        env.update({
            "HOME": h,
            "XDG_CONFIG_HOME": os.path.join(h, "config"),
            "XDG_DATA_HOME": os.path.join(h, "data"),
            "XDG_CACHE_HOME": os.path.join(h, "cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": os.path.join(h, "tmp"),
            "KX_REGISTRY_USER": os.path.join(h, "config", "user.registry"),
            "KX_REGISTRY_MACHINE": os.path.join(h, "machine.registry"),
            "DISPLAY": self.display_name,
            "QT_QPA_PLATFORM": "xcb",
            # The desktop of the journey: its own session bus, on which the accessibility bus
            # launcher says that assistive technologies are on.
            "DBUS_SESSION_BUS_ADDRESS": self.session_bus_address or "disabled:",
            "QT_ACCESSIBILITY": "1",
            # Qt's bridge asks the desktop's settings whether a screen reader is on; the
            # journey's desktop has none, so Qt is told as its documentation says.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            # The desktop's language, which a desktop sets alone: C, or the second world's
            # (--lang de_DE.UTF-8).
            "LANG": self.lang,
        })
        if self.time_zone:
            env["TZ"] = self.time_zone
        env.pop("SESSION_MANAGER", None)
        env.update(self.extra_env)
        # None in extra_env: the variable is not set at all (a desktop without it).
        return {k: v for k, v in env.items() if v is not None}

    def start(self, name, argv, stdout_pipe=False, keep=True, stdin_pipe=False, env=None):
        """Starts a program of the journey in its private world; its output goes to a log among
        the artefacts (with `stdout_pipe`, its standard output to `read_lines`; with
        `stdin_pipe`, `Process.tell` writes lines to its standard input). Those kept (by
        default) are ended first when the journey closes. `env` changes its world alone (None
        takes a variable away)."""
        log_path = os.path.join(self.artefacts, f"{name}.log")
        log = open(log_path, "wb")
        world = self.environment()
        for k, v in (env or {}).items():
            if v is None:
                world.pop(k, None)
            else:
                world[k] = v
        popen = subprocess.Popen(
            argv, env=world, cwd=self.home,
            stdin=subprocess.PIPE if stdin_pipe else subprocess.DEVNULL,
            stdout=subprocess.PIPE if stdout_pipe else log, stderr=log, start_new_session=True,
            preexec_fn=_die_with_harness)
        p = Process(name, popen, log_path)
        if keep:
            self.processes.append(p)
        if "LD_PRELOAD" in self.extra_env:
            self._check_preloaded(p, self.extra_env["LD_PRELOAD"])
        return p

    def preload(self, relative):
        """The path under which a library of the build is preloaded into the programs:
        LD_PRELOAD splits its value at spaces and colons, which a build path may hold, so the
        library is linked into the short private runtime folder."""
        link = os.path.join(self.runtime, os.path.basename(relative))
        if not os.path.lexists(link):
            os.symlink(self.built(relative), link)
        return link

    def _check_preloaded(self, process, library):
        """A program meant to run with a preloaded library must have it loaded: without it the
        fault the journey makes would never come, and the journey would wait for nothing."""
        def maps():
            try:
                with open(f"/proc/{process.pid}/maps") as f:
                    return f.read()
            except OSError:
                return None

        def loaded():
            text = maps()
            if text is None or not process.running():
                return "ended"
            # The loader maps the preloaded libraries before the C library; the map names the
            # file a link leads to.
            if library in text or os.path.realpath(library) in text:
                return "loaded"
            return "missing" if "/libc.so" in text else None

        state = wait_until(loaded, f"{process.name} to load its libraries", START_BOUND)
        if state != "loaded":
            with open(process.log_path, "rb") as f:
                said = f.read().decode("utf-8", "replace").strip()
            raise JourneyFailure(f"{process.name} runs without the preloaded library {library} "
                                 f"({state}); its log: {said[:500] or 'nothing'}")

    def program_folder(self, executable, shipped=(), into="program"):
        """A private program folder: the executable linked (or copied) into it with the folders
        it ships beside it, so that what the program writes beside itself stays in the journey."""
        folder = os.path.join(self.out_dir, into)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(executable))
        try:
            os.link(executable, target)
        except OSError:
            shutil.copy2(executable, target)
        source = os.path.dirname(executable)
        for sub in shipped:
            if os.path.isdir(os.path.join(source, sub)):
                shutil.copytree(os.path.join(source, sub), os.path.join(folder, sub))
        return target

    # ---- windows -------------------------------------------------------------------------

    def title_of(self, xwin, gone=""):
        """The window's title; `gone` when the window no longer exists."""
        try:
            p = xwin.get_full_property(self.atom_net_name, self.atom_utf8)
            if p and p.value:
                v = p.value
                return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
            name = xwin.get_wm_name()
            if isinstance(name, bytes):
                name = name.decode("latin-1")
            return name or ""
        except xerror.XError:
            return gone

    def top_windows(self, popups=False):
        """The mapped top-level windows, bottom to top: those of the programs' own (main
        windows, dialogs), or with `popups` the override-redirect ones (menus, lists, hints)."""
        out = []
        try:
            children = self.root.query_tree().children
        except xerror.XError:
            return out
        for w in children:
            try:
                a = w.get_attributes()
                if a.map_state == X.IsViewable and bool(a.override_redirect) == popups:
                    out.append(w)
            except xerror.XError:
                pass
        return out

    def _drain(self):
        """Reads the X events that came; the maps and unmaps of windows are remembered."""
        while self.display.pending_events():
            e = self.display.next_event()
            if e.type == X.MapNotify:
                self.map_log.append(("map", e.window.id, bool(e.override)))
            elif e.type == X.UnmapNotify:
                self.map_log.append(("unmap", e.window.id, None))

    def _wait_x(self, bound, predicate, what):
        """Waits for X events (maps, property changes) until `predicate` holds, or fails."""
        running = _running()
        deadline = Deadline(bound)
        while True:
            self._drain()
            value = predicate()
            deadline.looked()
            if value:
                return value
            if deadline.passed():
                raise _failure(f"waited {deadline} for {what}; windows shown: "
                               f"{[self.title_of(w) for w in self.top_windows()]}", running)
            readable_within([self.display.fileno()], deadline)

    def wait_window(self, title, bound=STEP_BOUND, process=None, exclude=()):
        """Waits for a mapped top-level window whose title matches `title` (a regular expression
        matched whole), other than those in `exclude`, and returns the topmost one."""
        pattern = re.compile(title)
        excluded = {w.id for w in exclude}

        def found():
            if process is not None and not process.running():
                raise JourneyFailure(f"{process.how_ended()}, before window '{title}' appeared")
            # A window that closes while the list is read (a progress window at the end of its
            # work) has no title left to match: it is no candidate, whatever the pattern.
            for w in reversed(self.top_windows()):
                if w.id in excluded:
                    continue
                name = self.title_of(w, gone=None)
                if name is not None and pattern.fullmatch(name):
                    window = Window(self, w)
                    if window.mapped():
                        return window
            return None

        return self._wait_x(bound, found, f"a window titled '{title}'")

    def key_as_mapped(self, title, key, bound=STEP_BOUND, exclude=()):
        """Waits for a top-level window whose title matches `title` (whole) to be mapped, other
        than those in `exclude`, and types `key` the instant its map is seen, as a person typing
        on does: before the program has given that window the keyboard, the window system
        hands the key to the one that had it. Returns the window."""
        return self.as_mapped(title, bound, exclude, key)[0]

    def as_mapped(self, title, bound=STEP_BOUND, exclude=(), key=None):
        """Waits for a top-level window whose title matches `title` (whole) to be mapped, other
        than those in `exclude`, by the window system's news of its map (a window mapped before
        the call is not seen); with `key`, types it the instant the map is seen. Returns the
        window and the moment its map was seen (time.monotonic())."""
        pattern = re.compile(title)
        excluded = {w.id for w in exclude}
        running = _running()
        deadline = Deadline(bound)
        while True:
            while self.display.pending_events():
                e = self.display.next_event()
                if e.type == X.MapNotify:
                    seen = time.monotonic()
                    self.map_log.append(("map", e.window.id, bool(e.override)))
                    if e.override or e.window.id in excluded:
                        continue
                    name = self.title_of(e.window, gone=None)
                    if name is not None and pattern.fullmatch(name):
                        if key:
                            self.key(key)
                        return Window(self, e.window), seen
                elif e.type == X.UnmapNotify:
                    self.map_log.append(("unmap", e.window.id, None))
            deadline.looked()
            if deadline.passed():
                raise _failure(f"waited {deadline} for a window titled '{title}' to map"
                               + (f" (to type {key} as it maps)" if key else ""), running)
            readable_within([self.display.fileno()], deadline)

    def wait_popup(self, bound=STEP_BOUND, exclude=()):
        """Waits for a mapped override-redirect window (a menu, a drop-down list, a hint) that
        is not among `exclude` and returns the topmost one."""
        excluded = {w.id if isinstance(w, Window) else w for w in exclude}

        def found():
            for kind, wid, override in self.map_log:
                if kind == "map" and override and wid not in excluded:
                    shown.add(wid)
            for w in reversed(self.top_windows(popups=True)):
                try:
                    g = w.get_geometry()
                    if w.id not in excluded and g.width > 1 and g.height > 1:
                        return Window(self, w)
                except xerror.XError:
                    pass
            return None

        shown = set()
        self.map_log.clear()
        try:
            return self._wait_x(bound, found, "a pop-up window")
        except JourneyFailure as e:
            if shown:
                raise PopupFlashed(f"{e} (pop-up windows were mapped and closed again at "
                                   f"once: {len(shown)})")
            raise

    def popups(self):
        out = []
        for w in self.top_windows(popups=True):
            try:
                g = w.get_geometry()
                if g.width > 1 and g.height > 1:
                    out.append(Window(self, w))
            except xerror.XError:
                pass
        return out

    def stays_mapped(self, window, seconds):
        """Watches the window for `seconds`: False as soon as it is unmapped or destroyed."""
        deadline = time.monotonic() + seconds
        while True:
            while self.display.pending_events():
                e = self.display.next_event()
                if e.type in (X.UnmapNotify, X.DestroyNotify) and e.window.id == window.id:
                    return False
            if not window.mapped():
                return False
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            _select([self.display.fileno()], min(left, 0.1))

    def focus_window(self):
        return self.display.get_input_focus().focus

    def wait_focus(self, window, bound=STEP_BOUND):
        def inside():
            f = self.focus_window()
            if not hasattr(f, "id"):
                return False
            w = f
            while w is not None and hasattr(w, "id"):
                if w.id == window.id:
                    return True
                try:
                    parent = w.query_tree().parent
                except xerror.XError:
                    return False
                if not parent or parent.id == self.root.id:
                    return False
                w = parent
            return False

        # A window the program shows gets the keyboard from the program itself (there is no
        # window manager): one that does not is the program's fault, not to be mended by a click.
        self._wait_x(bound, inside, f"the keyboard focus on '{window.title()}'")

    # ---- the selections: the clipboard, a drag's data -------------------------------------

    def selection_owner(self, name):
        """The window that owns an X selection ("CLIPBOARD", "PRIMARY", "XdndSelection" while
        a drag is under way), as its id; 0 when none does."""
        owner = self.display.get_selection_owner(self.display.intern_atom(name))
        return int(getattr(owner, "id", owner) or 0)

    def selection_text(self, name="CLIPBOARD", bound=STEP_BOUND):
        """The text an X selection holds, asked of its owner as a program that pastes asks for
        it; None when nobody owns the selection or its owner gives no text."""
        d = xdisplay.Display(self.display_name)
        try:
            selection = d.intern_atom(name)
            owner = d.get_selection_owner(selection)
            if not int(getattr(owner, "id", owner) or 0):
                return None
            window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            target = d.intern_atom("KX_JOURNEY_PASTE")
            window.convert_selection(selection, d.intern_atom("UTF8_STRING"), target,
                                     X.CurrentTime)
            d.flush()
            deadline = Deadline(bound)
            while True:
                while d.pending_events():
                    e = d.next_event()
                    if e.type == X.SelectionNotify:
                        if e.property == X.NONE:
                            return None
                        data = window.get_full_property(target, X.AnyPropertyType)
                        if data is None:
                            return None
                        value = data.value
                        return value.decode("utf-8", "replace") if isinstance(value, bytes) \
                            else str(value)
                deadline.looked()
                check(not deadline.passed(), f"the owner of the selection {name} did not give "
                                             f"its text ({deadline})")
                pause(0.05)
        finally:
            d.close()

    # ---- input ---------------------------------------------------------------------------

    def move(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=int(x), y=int(y))
        self.display.sync()
        self.pointer = (int(x), int(y))

    def click(self, x=None, y=None, button=1):
        """One click, as a person gives it (without a place: where the pointer rests): one that
        comes where the last press of its button was, within the programs' double-click time,
        waits until that time has passed (see `_before_press`). A double click is
        `double_click`."""
        if x is not None:
            self.move(x, y)
        self._before_press(button)
        xtest.fake_input(self.display, X.ButtonPress, button)
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self._pressed(button)

    def double_click(self, x=None, y=None, button=1):
        """A double click (without a place: where the pointer rests): both clicks go to the X
        server in one message, which stamps them a moment apart however busy the machine is."""
        if x is not None:
            self.move(x, y)
        self._before_press(button)
        for _ in range(2):
            xtest.fake_input(self.display, X.ButtonPress, button)
            xtest.fake_input(self.display, X.ButtonRelease, button)
        self._pressed(button)

    def press(self, button=1):
        """Holds the button down where the pointer is (a drag's start), as `click` presses."""
        self._before_press(button)
        xtest.fake_input(self.display, X.ButtonPress, button)
        self._pressed(button)

    def release(self, button=1):
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self.display.sync()

    def double_click_hints(self):
        """What the programs take for a double click: (interval in seconds, distance in pixels),
        as Qt's style hints give them to a program started in the journey's world (on its X
        server, with its environment and so its platform theme)."""
        if self._double_click is None:
            check(self._hints, "kx_journey_clicks, which tells the programs' double-click time, "
                               "is not built")
            line = self._hints.read_lines(1, START_BOUND)[0]
            m = re.fullmatch(r"interval (\d+) distance (\d+)", line)
            check(m, f"the programs' double-click hints are '{line}'")
            self._double_click = (int(m[1]) / 1000.0, int(m[2]))
        return self._double_click

    def _before_press(self, button):
        """A press where the last press of the button was (within the double-click distance)
        waits until the double-click interval has passed since that press. The X server stamped
        that press before the sync that followed it returned, and stamps this one after it is
        sent: the interval counts from the sync's return, on the monotonic clock by which the X
        server stamps its events, so that a busy machine (a late harness, X server or program)
        can only move the two presses further apart."""
        if button in WHEEL_BUTTONS:
            return
        last = self._last_press.get(button)
        if last is None:
            return
        interval, distance = self.double_click_hints()
        (x, y), (lx, ly), at = self.pointer, last[0], last[1]
        if abs(x - lx) > distance or abs(y - ly) > distance:
            return
        wait = at + interval + DOUBLE_CLICK_MARGIN - time.monotonic()
        if wait > 0:
            self.click_waits.append(wait)
            pause(wait)

    def _pressed(self, button):
        self.display.sync()
        if button not in WHEEL_BUTTONS:
            self._last_press[button] = (self.pointer, time.monotonic())

    def _keycode(self, keysym):
        """The keycode and shift state of a keysym; a keysym the keyboard map lacks is put on
        a spare keycode (as a keyboard with that letter would have it)."""
        if keysym in self.remapped:
            return self.remapped[keysym], False
        code = self.display.keysym_to_keycode(keysym)
        if code:
            for index in range(4):
                if self.display.keycode_to_keysym(code, index) == keysym:
                    return code, index % 2 == 1
            return code, False
        first = self.display.display.info.min_keycode
        count = self.display.display.info.max_keycode - first + 1
        mapping = self.display.get_keyboard_mapping(first, count)
        used = set(self.remapped.values())
        for i in range(count - 1, -1, -1):
            if not any(mapping[i]) and first + i not in used:
                spare = first + i
                width = len(mapping[i])
                self.display.change_keyboard_mapping(spare, [(keysym,) * width])
                self.display.sync()
                self.remapped[keysym] = spare
                return spare, False
        raise JourneyFailure("no spare keycode for keysym 0x%x" % keysym)

    def _keysym(self, name):
        if len(name) == 1:
            o = ord(name)
            return o if o < 0x100 else 0x01000000 + o
        aliases = {"Enter": "Return", "Esc": "Escape", "Ctrl": "Control_L", "Shift": "Shift_L",
                   "Alt": "Alt_L", "Del": "Delete", "PgDn": "Next", "PgUp": "Prior"}
        ks = XK.string_to_keysym(aliases.get(name, name))
        check(ks != 0, f"no key named {name}")
        return ks

    def key(self, combo):
        """Presses a key or a combination such as 'F7', 'Ctrl+a', 'Shift+Tab', 'Return'."""
        parts = combo.split("+") if len(combo) > 1 else [combo]
        codes = []
        for part in parts:
            code, shifted = self._keycode(self._keysym(part))
            if shifted:
                codes.append(self._keycode(XK.XK_Shift_L)[0])
            codes.append(code)
        for c in codes:
            xtest.fake_input(self.display, X.KeyPress, c)
        for c in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, c)
        self.display.sync()

    def type(self, text, pace=0.0):
        """Types the text key by key, as a keyboard would (accented letters included); with a
        pace, that many seconds between two keys, as a person types (0.08), else at full speed."""
        for i, ch in enumerate(text):
            if i and pace:
                pause(pace)
            if ch == "\n":
                self.key("Return")
            else:
                self.key(ch)

    # ---- the screen ----------------------------------------------------------------------

    def screenshot(self, name=None):
        """The whole screen; with a name it is kept among the artefacts as NN-name.png."""
        w, h = self.screen_size
        raw = self.root.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF)
        image = Image.frombytes("RGB", (w, h), raw.data, "raw", "BGRX")
        if name:
            self.keep(image, name)
        return image

    def last_screenshot(self, name):
        """The whole screen over an X connection of its own, kept: whatever state the journey's
        own connection was left in by a stop."""
        w, h = self.screen_size
        d = xdisplay.Display(self.display_name)
        try:
            raw = d.screen().root.get_image(0, 0, w, h, X.ZPixmap, 0xFFFFFFFF)
        finally:
            d.close()
        return self.keep(Image.frombytes("RGB", (w, h), raw.data, "raw", "BGRX"), name)

    def keep(self, image, name):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.shots:02d}-{name}.png")
        image.save(path)
        return path

    # ---- ending --------------------------------------------------------------------------

    def step(self, what):
        """Marks the start of a step of the journey: printed as it begins, and named when the
        journey fails or runs out of time there."""
        check_stopped()
        at = time.monotonic() - self.started
        self.steps.append((at, what))
        print(f"[{at:6.1f} s] {what}", flush=True)

    def where(self):
        if not self.steps:
            return "before its first step"
        at, what = self.steps[-1]
        return f"at step '{what}', begun {at:.1f} s after the start"

    def close(self):
        """Ends the journey's programs, all at once, then its desktop and X server."""
        end_together(self.processes)
        if self.a11y is not None:
            try:
                self.a11y.close()
            except Exception:
                pass
        if self.display is not None:
            try:
                self.display.close()
            except Exception:
                pass
        end_together(self.desktop + [self.xvfb])
        self.unmount_all()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def unmount_all(self):
        """Unmounts what the journey mounted and has not unmounted yet (disks.FullDisk)."""
        for path in reversed(self.mounts):
            subprocess.run(["umount", "-l", path], capture_output=True)
        self.mounts.clear()

    def end_at_once(self):
        """Kills whatever the journey started, each process's session by its ids: the
        watchdog's way, which waits for nothing."""
        everything = self.processes + self.desktop + ([self.xvfb] if self.xvfb else [])
        for p in everything:
            for pid in [p.pid] + p.session():
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        for p in everything:
            try:
                p.popen.wait(timeout=2)
            except Exception:
                pass
        self.unmount_all()
        shutil.rmtree(self.runtime, ignore_errors=True)


def read_whole(path, what, read, bound=STEP_BOUND):
    """What the journey's own reader `read(path)` makes of a file a program wrote. A file it
    cannot read is read again once it has stopped changing: one that reads then was shown under
    its name before it was whole (the fault named); one that still does not read is named with
    its size and the reader's complaint."""
    def size():
        try:
            return os.stat(path).st_size
        except OSError:
            return None

    try:
        return read(path)
    except Exception as e:
        first_size, first_error = size(), e
    last = [None, time.monotonic()]

    def settled():
        try:
            st = os.stat(path)
            now = (st.st_size, st.st_mtime_ns)
        except OSError:
            now = None
        if now != last[0]:
            last[:] = [now, time.monotonic()]
        return time.monotonic() - last[1] >= 1.0

    wait_until(settled, f"{what} {path} to stop changing", bound)
    try:
        read(path)
    except Exception as e:
        raise JourneyFailure(f"{what} {path} ({size()} bytes) cannot be read: "
                             f"{type(e).__name__}: {e}")
    raise JourneyFailure(f"{what} {path} was there under its name before it was whole: read "
                         f"at {first_size} bytes it failed ({type(first_error).__name__}: "
                         f"{first_error}), whole it is {size()} bytes")


def wait_file(path, what=None, bound=STEP_BOUND, process=None):
    def there():
        if process is not None and not process.running() and not os.path.exists(path):
            raise JourneyFailure(f"{process.how_ended()}, before {what or path} was written")
        return os.path.exists(path)

    wait_until(there, what or f"file {path}", bound)


def dark_runs(image, box, threshold=128, gap=6):
    """The horizontal runs of dark pixels in a strip of the picture, merged over gaps narrower
    than `gap`: the words of a menu bar or a row of captions, as (left, right) in the picture."""
    left, top, right, bottom = box
    strip = image.crop(box).convert("L")
    w, h = strip.size
    px = strip.load()
    columns = [any(px[x, y] < threshold for y in range(h)) for x in range(w)]
    runs, start, last = [], None, None
    for x, dark in enumerate(columns):
        if dark:
            if start is None:
                start = x
            elif x - last > gap:
                runs.append((left + start, left + last))
                start = x
            last = x
    if start is not None:
        runs.append((left + start, left + last))
    return runs


def colourful(image, box, spread=60):
    """Whether a part of the picture holds a pixel of clear colour (not a shade of grey)."""
    region = image.crop(box).convert("RGB")
    return any(max(p) - min(p) > spread for p in region.getdata())


# The selection colour of Qt's own style: the current cell of a table, a chosen list entry.
HIGHLIGHT = (48, 140, 198)


def color_box(image, color, box=None, tolerance=24):
    """The bounding box (left, top, right, bottom; right and bottom inclusive) of the pixels of
    `color` in the picture (or in `box` of it), or None."""
    left, top = (box[0], box[1]) if box else (0, 0)
    region = image.crop(box) if box else image
    lo = tuple(max(0, c - tolerance) for c in color)
    hi = tuple(min(255, c + tolerance) for c in color)
    bands = region.convert("RGB").split()
    masks = [band.point(lambda v, a=a, z=z: 255 if a <= v <= z else 0)
             for band, a, z in zip(bands, lo, hi)]
    both = ImageChops.multiply(ImageChops.multiply(masks[0], masks[1]), masks[2])
    found = both.getbbox()
    if not found:
        return None
    return (left + found[0], top + found[1], left + found[2] - 1, top + found[3] - 1)


def centre(box):
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def color_near(pixel, color, tolerance=40):
    return all(abs(int(a) - int(b)) <= tolerance for a, b in zip(pixel[:3], color[:3]))


def run_tool(argv, what, bound=STEP_BOUND):
    """Runs an outside program (a reader of what the programs wrote, a helper of the journey's
    own) to its end within the bound; returns its standard output as bytes."""
    try:
        done = subprocess.run(argv, capture_output=True, timeout=bound, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise JourneyFailure(f"{what} ({os.path.basename(argv[0])}) did not end within {bound:g} s")
    except OSError as e:
        raise JourneyFailure(f"{what}: cannot run {argv[0]}: {e}")
    check(done.returncode == 0, f"{what} ({os.path.basename(argv[0])}) failed with status "
          f"{done.returncode}: {done.stderr.decode('utf-8', 'replace').strip()}")
    return done.stdout


def main(name, journey_function, **options):
    """Runs one journey from the command line: `<script> --build <build folder> [--time-limit
    <seconds>] [--lang <locale>]`, in an output folder named after it in the current directory,
    with the programs on a desktop of that language (C.UTF-8). Returns the exit status."""
    args = sys.argv[1:]
    limit = TIME_LIMIT
    lang = "C.UTF-8"
    while len(args) >= 4 and args[-2] in ("--time-limit", "--lang"):
        if args[-2] == "--time-limit":
            limit = float(args[-1])
        else:
            lang = args[-1]
        args = args[:-2]
    if len(args) != 2 or args[0] != "--build":
        print(f"usage: {sys.argv[0]} --build <build folder> [--time-limit <seconds>] "
              "[--lang <locale>]", file=sys.stderr)
        return 2
    return run(name, journey_function, os.path.abspath(args[1]), time_limit=limit, lang=lang,
               **options)


def _private_mounts():
    """As root: the journey's own mount namespace, whose mounts no other process sees and which
    go with its last process, however it ends (a test runner's kill, a lost terminal). Nothing
    the journey mounts propagates back."""
    if os.geteuid() != 0:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS, MS_REC, MS_PRIVATE = 0x00020000, 0x4000, 1 << 18
    if libc.unshare(CLONE_NEWNS) != 0:
        print(f"  no mount namespace of the journey's own: {os.strerror(ctypes.get_errno())}",
              flush=True)
        return
    if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        print(f"  the journey's mounts are not private: {os.strerror(ctypes.get_errno())}",
              flush=True)


def _say(text):
    """Written straight to the standard error, past any lock the main thread holds."""
    data = (text + "\n").encode("utf-8", "replace")
    while data:
        try:
            data = data[os.write(2, data):]
        except OSError:
            return


def _watch(j, wake_fd, main_thread):
    """The watchdog: woken by the first stop signal (or the time's end), it gives the journey
    STOP_GRACE seconds (none after a second signal) to end by itself, then ends it."""
    s = _stop
    number = os.read(wake_fd, 1)
    reason = s.reason or s.reason_of(number[0] if number else signal.SIGTERM)
    deadline = time.monotonic() + STOP_GRACE
    while not s.finished.is_set():
        left = deadline - time.monotonic()
        if left <= 0:
            break
        if select.select([wake_fd], [], [], min(left, 0.1))[0]:
            os.read(wake_fd, 64)
            break
    if s.finished.is_set():
        return
    _say(f"JOURNEY FAILED: {j.name}: {reason}, and did not end by itself within "
         f"{STOP_GRACE:g} s: ended from outside")
    frame = sys._current_frames().get(main_thread)
    if frame is not None:
        _say("  the journey stood in:\n" + "".join(traceback.format_stack(frame)).rstrip())
    _say(f"  it stood {j.where()} ({time.monotonic() - j.started:.1f} s in)")
    try:
        if j.display is not None:
            _say(f"  last screenshot: {j.last_screenshot('at-stop')}")
    except Exception as e:
        _say(f"  no last screenshot: {type(e).__name__}: {e}")
    j.end_at_once()
    _say(f"journey {j.name}: screenshots and logs kept in {j.artefacts}")
    os._exit(1)


def _process_age():
    """Seconds since this process started (before Python did), from the system's account."""
    try:
        with open("/proc/self/stat") as f:
            started = int(f.read().rsplit(")", 1)[1].split()[19])
        return max(0.0, time.clock_gettime(time.CLOCK_BOOTTIME) -
                   started / os.sysconf("SC_CLK_TCK"))
    except (OSError, ValueError, IndexError):
        return 0.0


def run(name, journey_function, build, time_limit=TIME_LIMIT, lang="C.UTF-8", **options):
    """Runs one journey in its own output folder (in the current directory) and reports. A
    journey that runs out of its time, or is stopped from outside, fails where it stands: its
    last screenshot is kept, its step named, and what it started ended."""
    out_dir = os.path.join(os.getcwd(), name)
    global _journey, _stop
    _stop = _Stop(time_limit)
    wake_read, wake_write = os.pipe()
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write, warn_on_full_buffer=False)
    for number in _STOP_SIGNALS:
        signal.signal(number, _on_stop_signal)
    # The time counts from the start of the process, as the test runner's does: on a busy
    # machine starting Python and loading the harness's modules takes seconds of it.
    age = _process_age()
    signal.setitimer(signal.ITIMER_REAL, max(time_limit - age, 0.001))
    _private_mounts()
    j = _journey = Journey(name, out_dir, **options)
    j.started = time.monotonic() - age
    j.build = build
    j.lang = lang
    threading.Thread(target=_watch, args=(j, wake_read, threading.get_ident()), daemon=True,
                     name="journey watchdog").start()
    ok = False
    try:
        j.start_x()
        journey_function(j)
        check_stopped()
        signal.setitimer(signal.ITIMER_REAL, 0)
        ok = True
    except BaseException as e:
        signal.setitimer(signal.ITIMER_REAL, 0)
        if isinstance(e, (JourneyFailure, Stopped)):
            print(f"JOURNEY FAILED: {name}: {e}", file=sys.stderr)
            steps = [f for f in traceback.extract_tb(e.__traceback__)
                     if os.path.basename(f.filename) != "harness.py"]
            for f in steps:
                print(f"  at {os.path.basename(f.filename)}:{f.lineno}: {f.line}", file=sys.stderr)
        else:
            traceback.print_exc()
            print(f"JOURNEY FAILED: {name}: {type(e).__name__}: {e}", file=sys.stderr)
        print(f"  it stood {j.where()} ({time.monotonic() - j.started:.1f} s in)", file=sys.stderr)
        try:
            if j.display is not None:
                shot = j.last_screenshot("at-stop" if isinstance(e, Stopped) else "at-failure")
                print(f"  last screenshot: {shot}", file=sys.stderr)
        except Exception as shot_error:
            print(f"  no last screenshot: {shot_error}", file=sys.stderr)
        for p in j.processes:
            said = f"{p.name} still running; its log: {p.log_path}" if p.running() \
                else p.how_ended()
            print(f"  {said} (pid {p.pid})", file=sys.stderr)
        if not isinstance(e, (Exception, Stopped)):
            raise
    finally:
        j.close()
        _stop.finished.set()
    if ok:
        shutil.rmtree(out_dir, ignore_errors=True)
        print(f"journey {name}: passed in {time.monotonic() - j.started:.1f} s")
        return 0
    print(f"journey {name}: screenshots and logs kept in {j.artefacts}", file=sys.stderr)
    return 1
