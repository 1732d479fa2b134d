"""The print journeys' print server: a cupsd of the journey's own with queues that write into
files, and the small things they share (reading a message box, a driver with Letter paper
only, the report opened in its preview and its toolbar)."""

import atexit
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import harness as H
import programs as P

DRIVER = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
# How long Kanterix waits for a print server, and how long the filters of a job may take on a
# busy machine.
SERVER_WAIT = 10.0
JOB_BOUND = 90.0


class PrintServer:
    """A cupsd of the journey's own: its own configuration folder, socket and loopback port. Its
    filters run as another user where the journey runs as root: the folder is readable by all
    and its temporary folder writable by all."""

    def __init__(self, j):
        self.j = j
        for tool in ("cupsd", "lpadmin", "lpstat", "cupsreject", "pdfinfo", "lp"):
            H.check(self.tool(tool), f"{tool} is not installed (cups, cups-client, poppler-utils)")
        H.check(os.path.exists(DRIVER), f"the PDF printer driver is not installed ({DRIVER})")
        # The filters run as another user, who cannot reach a build folder under a private one
        # (a clone in a 0700 temporary folder): the server gets a fresh folder of its own in
        # /tmp, its error log kept with the artefacts and the folder removed at the end.
        self.folder = tempfile.mkdtemp(prefix="kx-journey-cups-", dir="/tmp")
        atexit.register(self.remove)
        for sub in ("etc", "spool", "cache", "state", "out", "tmp"):
            os.makedirs(os.path.join(self.folder, sub))
        os.chmod(self.folder, 0o755)
        os.chmod(os.path.join(self.folder, "tmp"), 0o1777)
        self.socket = os.path.join(self.folder, "cups.sock")
        with socket.socket() as s:  # a port no one listens on now
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.write("etc/cupsd.conf",
                   f"Listen {self.socket}\nListen 127.0.0.1:{port}\nLogLevel info\n"
                   "Browsing Off\nWebInterface No\nErrorPolicy abort-job\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                   "  </Limit>\n</Policy>\n")
        f = self.folder
        self.write("etc/cups-files.conf",
                   f"ServerRoot {f}/etc\nRequestRoot {f}/spool\nTempDir {f}/tmp\n"
                   f"CacheDir {f}/cache\nStateDir {f}/state\nErrorLog {f}/error_log\n"
                   f"AccessLog {f}/access_log\nPageLog {f}/page_log\nPrintcap {f}/printcap\n"
                   "FileDevice Yes\nSandboxing Relaxed\n")
        self.process = j.start("cupsd", [self.tool("cupsd"), "-f", "-c",
                                         os.path.join(f, "etc/cupsd.conf"), "-s",
                                         os.path.join(f, "etc/cups-files.conf")])
        H.wait_until(lambda: os.path.exists(self.socket) and
                     "not running" not in self.lpstat("-r"), "the print server to answer",
                     H.START_BOUND)
        # The programs started after this ask this server.
        os.environ["CUPS_SERVER"] = self.socket

    def remove(self):
        try:
            shutil.copy(os.path.join(self.folder, "error_log"),
                        os.path.join(self.j.artefacts, "cups-error_log"))
        except OSError:
            pass  # a journey that passed keeps no artefacts
        shutil.rmtree(self.folder, ignore_errors=True)

    def tool(self, name):
        for folder in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
            if os.access(os.path.join(folder, name), os.X_OK):
                return os.path.join(folder, name)
        return None

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def run(self, tool, *args):
        # Read by the journey: in English on any desktop.
        done = subprocess.run([self.tool(tool), "-h", self.socket, *args], capture_output=True,
                              text=True, timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
        return done.stdout + done.stderr

    def lpstat(self, *args):
        return self.run("lpstat", *args)

    def add(self, queue, driver=DRIVER):
        out = self.run("lpadmin", "-p", queue, "-E", "-v",
                       "file://" + os.path.join(self.folder, "out", queue), "-P", driver)
        H.check(queue in self.lpstat("-p"), f"the queue {queue} was not added: {out}")

    def letter_only_driver(self):
        """The PDF driver with US Letter as its only paper (its custom size too taken out)."""
        with open(DRIVER, encoding="latin-1") as f:
            lines = f.read().split("\n")
        kept, skip = [], 0
        paper = re.compile(r"^\*(PageSize|PageRegion|ImageableArea|PaperDimension) ")
        for line in lines:
            if line.startswith("*CustomPageSize"):
                skip = 3  # its value runs over three lines
            if skip:
                skip -= 1
                continue
            if "CustomPageSize" in line or (paper.match(line) and " Letter/" not in line):
                continue
            if line.startswith("*Default") and line.endswith(": A4"):
                line = line[:-2] + "Letter"
            kept.append(line)
        path = os.path.join(self.folder, "letter.ppd")
        with open(path, "w", encoding="latin-1") as f:
            f.write("\n".join(kept))
        return path

    def jobs(self, which="completed"):
        """The jobs ("Queue-12") the server has done, or not yet done."""
        return [line.split()[0] for line in self.lpstat("-W", which, "-o").splitlines()
                if line.strip()]

    def all_jobs(self):
        return self.jobs() + self.jobs("not-completed")

    def wait_job(self, queue, before):
        """Waits for a job on `queue` besides those done `before`; returns it once done."""
        def done():
            new = [job for job in self.jobs() if job not in before]
            return new if new and not self.jobs("not-completed") else None
        new = H.wait_until(done, f"a job on {queue}", JOB_BOUND, interval=0.2)
        H.check(new == [f"{queue}-{new[0].rsplit('-', 1)[1]}"] and len(new) == 1,
                f"jobs went to {new}, not to {queue} alone; the server's log:\n{self.log()}")
        return new[0]

    def document(self, job):
        """The file of the document a job handed over (the server keeps it in its spool)."""
        number = int(job.rsplit("-", 1)[1])
        files = glob.glob(os.path.join(self.folder, "spool", f"d{number:05d}-001"))
        H.check(files, f"the spool holds no document of {job}")
        return files[0]

    def info(self, job):
        info = subprocess.run(["pdfinfo", "-l", "1", self.document(job)], capture_output=True,
                              text=True).stdout
        H.check(re.search(r"^Pages:\s+(\d+)", info, re.M), f"the document of {job} is no PDF: "
                f"{info}")
        return info

    def pages(self, job):
        """The pages of the document a job handed over."""
        return int(re.search(r"^Pages:\s+(\d+)", self.info(job), re.M).group(1))

    def page_size(self, job):
        """The first page's size in points, as "842 x 595"."""
        found = re.search(r"^Page\s+1 size:\s+([\d.]+) x ([\d.]+)", self.info(job), re.M)
        H.check(found, f"pdfinfo names no page size of {job}")
        return f"{round(float(found[1]))} x {round(float(found[2]))}"

    def freeze(self):
        os.kill(self.process.pid, signal.SIGSTOP)

    def thaw(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def log(self):
        try:
            with open(os.path.join(self.folder, "error_log")) as f:
                return f.read()[-3000:]
        except OSError:
            return ""


# Windows that come and go by themselves while a print runs: no box to answer.
PROGRESS = r"(?!Printing progress$|Print server$).+"


def read_message(j, owners, name, bound=H.STEP_BOUND, answer="Return"):
    """Waits for a message box over the windows `owners`, reads what it says, answers it with
    the key given (Enter) and returns the text."""
    box = j.wait_window(PROGRESS, bound, exclude=owners)
    box.wait_focus()
    H.wait_until(lambda: box.text_rows(), "the message box to show its text")
    text = H.wait_until(box.message, f"the message box '{box.title()}' to say something")
    box.shot(name)
    j.key(answer)
    box.wait_gone()
    return text


def kanterix_with_hx2(j):
    """Kanterix started in the journey's world with an HX2 editor open, and its report."""
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[.*\]")
    return kanterix, ReportPreview(j, kanterix)


class ReportPreview:
    """The HX2 report of Kanterix's main window in its preview, and the preview's buttons."""

    def __init__(self, j, kanterix):
        self.j = j
        self.main = kanterix.window
        _, _, w, _ = self.main.geometry()
        self.toolbar = H.wait_until(lambda: (lambda r: r if len(r) >= 5 else None)(
            H.dark_runs(self.main.shot(), (0, 20, w, 40))), "the tool bar")
        self.window = None

    def open(self):
        self.main.click((self.toolbar[4][0] + self.toolbar[4][1]) // 2, 30)  # Report
        shown = self.j.wait_window("Report Preview.*", H.START_BOUND, exclude=[self.main])

        def idle_toolbar():
            # While the report is made its Cancel button shows a red cross.
            bar = shown.wait_drawn().shot().crop((0, 4, shown.geometry()[2], 24))
            if H.color_box(bar, (220, 30, 30), tolerance=60):
                return None
            icons = H.dark_runs(bar, (0, 0, bar.size[0], bar.size[1]), gap=3)
            return icons if len(icons) >= 14 else None

        icons = H.wait_until(idle_toolbar, "the report to be made (the preview's Cancel greyed)",
                             H.START_BOUND)
        self.window = shown
        # From the right: Close, Save, Load, Print, Printer setup.
        self.setup_button, self.print_button, self.save_button = icons[-5], icons[-4], icons[-2]
        self.close_button = icons[-1]
        return shown

    def press(self, button):
        self.window.click((button[0] + button[1]) // 2, 14)

    def print(self):
        self.press(self.print_button)

    def open_setup(self):
        self.press(self.setup_button)
        dialog = self.j.wait_window("Print", exclude=[self.main, self.window])
        dialog.wait_focus()
        return dialog

    def choose_printer(self, name, shot=None, then=()):
        """Chooses the printer of that name in the setup, typed into its list, and confirms;
        `then`: keys typed right behind Enter, before the setup has gone."""
        dialog = self.open_setup()
        self.j.key("Alt+n")
        self.j.type(name)
        if shot:
            dialog.shot(shot)
        self.j.key("Return")
        for key in then:
            self.j.key(key)
        dialog.wait_gone()

    def confirm_setup(self, shot=None):
        """Opens the setup and confirms it as it shows itself."""
        dialog = self.open_setup()
        if shot:
            dialog.shot(shot)
        self.j.key("Return")
        dialog.wait_gone()

    def print_and_stop_the_wait(self, server, shot=None):
        """Print with the server stopped, and Escape once the wait for it shows: the wait ends,
        a message says that nothing was printed, the preview stays, and nothing more comes up
        (no second wait)."""
        server.freeze()
        try:
            self.print()
            progress = self.j.wait_window("Print server", SERVER_WAIT,
                                          exclude=[self.main, self.window])
            progress.wait_focus()
            if shot:
                progress.shot(shot)
            self.j.key("Escape")
            progress.wait_gone()
            said = read_message(self.j, [self.window, self.main], (shot or "wait") + "-stopped")
            H.check(re.fullmatch(r"The print server was not waited for \(cancelled after \d+ s\)\. "
                                 r"Nothing was printed\.", said),
                    f"a print whose wait was stopped says: {said!r}")
            H.check(self.j.stays_mapped(self.window, 3),
                    "the preview closed after Escape stopped the wait")
            others = [self.j.title_of(w) for w in self.j.top_windows()
                      if w.id not in (self.window.id, self.main.id)]
            H.check(others == [], f"windows came up after the wait was stopped: {others}")
        finally:
            server.thaw()

    def print_and_escape_as_the_wait_maps(self, server, shot=None):
        """Print with the server stopped, and Escape typed the instant the wait's window maps
        (the window system still hands it to the preview): the wait ends, a message says that
        nothing was printed, and the preview stays."""
        server.freeze()
        try:
            self.print()
            progress = self.j.key_as_mapped("Print server", "Escape", SERVER_WAIT,
                                            exclude=[self.main, self.window])
            said = read_message(self.j, [self.window, self.main, progress],
                                (shot or "wait") + "-escaped")
            H.check(re.fullmatch(r"The print server was not waited for \(cancelled after \d+ s\)\. "
                                 r"Nothing was printed\.", said),
                    f"a print whose wait met Escape as its window mapped says: {said!r}")
            H.check(self.window.mapped(), "the preview closed after Escape stopped the wait")
        finally:
            server.thaw()

    def print_over(self):
        # The job reaches the server before Kanterix hears back; until then a click is the
        # wait's, as a person sees by the print's windows still open.
        H.wait_until(lambda: not [w for w in self.j.top_windows() if re.fullmatch(
            r"Printing progress|Print server", self.j.title_of(w))], "the print's windows to close")

