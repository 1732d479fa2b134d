"""The HX2 configuration report printed from its preview, with the real pointer, through a print
server of the journey's own (cupsd with queues that write into files). A server without a default
printer has Print say so and open the printer setup; Print with the default queue puts the job
there with every page of the report; a printer chosen in the setup opened from the preview keeps
its jobs when another printer is added while the preview is open, and Print right after the
setup's OK is answered every time, the pointer left where it clicked. The setup refuses a page
range that runs backwards; a portrait print of the landscape report is asked about first. A queue
that refuses jobs and a server that stops answering are said in a message (read from the box),
and the preview stays alive meanwhile: it draws itself again at a new size while it waits for the
stopped server, and Escape stops a wait without closing the preview. Once the chosen printer is
gone, the report still opens in a preview: a print says the printer is missing, and so does the
setup."""

import atexit
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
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
        for tool in ("cupsd", "lpadmin", "lpstat", "cupsreject", "pdfinfo"):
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
        done = subprocess.run([self.tool(tool), "-h", self.socket, *args], capture_output=True,
                              text=True, timeout=60)
        return done.stdout + done.stderr

    def lpstat(self, *args):
        return self.run("lpstat", *args)

    def add(self, queue):
        out = self.run("lpadmin", "-p", queue, "-E", "-v",
                       "file://" + os.path.join(self.folder, "out", queue), "-P", DRIVER)
        H.check(queue in self.lpstat("-p"), f"the queue {queue} was not added: {out}")

    def jobs(self, which="completed"):
        """The jobs ("Queue-12") the server has done, or not yet done."""
        return [line.split()[0] for line in self.lpstat("-W", which, "-o").splitlines()
                if line.strip()]

    def wait_job(self, queue, before):
        """Waits for a job on `queue` besides those done `before`; returns it once done."""
        def done():
            new = [job for job in self.jobs() if job not in before]
            return new if new and not self.jobs("not-completed") else None
        new = H.wait_until(done, f"a job on {queue}", JOB_BOUND, interval=0.2)
        H.check(new == [f"{queue}-{new[0].rsplit('-', 1)[1]}"] and len(new) == 1,
                f"jobs went to {new}, not to {queue} alone; the server's log:\n{self.log()}")
        return new[0]

    def pages(self, job):
        """The pages of the document a job handed over (the server keeps it in its spool)."""
        number = int(job.rsplit("-", 1)[1])
        files = glob.glob(os.path.join(self.folder, "spool", f"d{number:05d}-001"))
        H.check(files, f"the spool holds no document of {job}")
        info = subprocess.run(["pdfinfo", files[0]], capture_output=True, text=True).stdout
        found = re.search(r"^Pages:\s+(\d+)", info, re.M)
        H.check(found, f"the document of {job} is no PDF: {info}")
        return int(found.group(1))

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


def journey(j):
    server = PrintServer(j)
    server.add("KxDefault")
    server.add("KxChosen")
    H.check("no system default" in server.lpstat("-d"), "the server names a default printer")

    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[.*\]")
    main = kanterix.window
    _, _, w, _ = main.geometry()
    toolbar = H.wait_until(lambda: (lambda r: r if len(r) >= 5 else None)(
        H.dark_runs(main.shot(), (0, 20, w, 40))), "the tool bar")

    def open_report():
        main.click((toolbar[4][0] + toolbar[4][1]) // 2, 30)  # Report
        shown = j.wait_window("Report Preview.*", H.START_BOUND, exclude=[main])

        def idle_toolbar():
            # While the report is made its Cancel button shows a red cross.
            bar = shown.wait_drawn().shot().crop((0, 4, shown.geometry()[2], 24))
            if H.color_box(bar, (220, 30, 30), tolerance=60):
                return None
            icons = H.dark_runs(bar, (0, 0, bar.size[0], bar.size[1]), gap=3)
            return icons if len(icons) >= 14 else None

        found = H.wait_until(idle_toolbar, "the report to be made (the preview's Cancel greyed)",
                             H.START_BOUND)
        return shown, found

    j.step("the report in its preview")
    preview, icons = open_report()
    preview.shot("preview")
    # From the right: Close, Save, Load, Print, Printer setup.
    setup_button, print_button, save_button = icons[-5], icons[-4], icons[-2]

    def press(button):
        preview.click((button[0] + button[1]) // 2, 14)

    def print_over():
        # The job reaches the server before Kanterix hears back; until then a click is the
        # wait's, as a person sees by the print's windows still open.
        H.wait_until(lambda: not [w for w in j.top_windows() if re.fullmatch(
            r"Printing progress|Print server", j.title_of(w))], "the print's windows to close")

    def open_setup():
        press(setup_button)
        dialog = j.wait_window("Print", exclude=[main, preview])
        dialog.wait_focus()
        return dialog

    # The report's pages, as the preview saves them: one metafile a page.
    press(save_button)
    P.answer_file_dialog(j, preview, os.path.join(j.home, "page.wmf"), exclude=[main])
    H.wait_file(os.path.join(j.home, "page001.wmf"), "the first page's metafile", bound=30)
    seen = {"count": 0, "since": time.monotonic()}

    def all_saved():
        # The pages are written one after the other: done when no more come for a second.
        count = len(glob.glob(os.path.join(j.home, "page[0-9][0-9][0-9].wmf")))
        if count != seen["count"]:
            seen.update(count=count, since=time.monotonic())
        return count if time.monotonic() - seen["since"] > 1 else None

    pages = H.wait_until(all_saved, "the report's pages to be saved", 30)
    H.check(pages >= 2, f"the report saved {pages} pages")

    j.step("no default printer: Print says so and opens the setup")
    press(print_button)
    said = read_message(j, [preview, main], "no-default")
    H.check(said == "No default printer is set. Choose the printer in the printer setup.",
            f"Print without a default printer says: {said!r}")
    dialog = j.wait_window("Print", exclude=[main, preview])
    dialog.wait_focus()
    dialog.shot("setup-after-no-default")
    j.key("Escape")
    dialog.wait_gone()
    H.check(server.jobs() + server.jobs("not-completed") == [], "a job was made without a printer")

    j.step("the default queue takes every page")
    server.run("lpadmin", "-d", "KxDefault")
    H.check("KxDefault" in server.lpstat("-d"), "KxDefault did not become the default queue")
    press(print_button)
    job = server.wait_job("KxDefault", [])
    H.check(server.pages(job) == pages,
            f"{job} holds {server.pages(job)} pages, the report {pages}")

    # The printer chosen in the setup opened from the preview; another printer is added while
    # the preview is open, one that comes before the chosen one in the list.
    j.step("the chosen printer keeps its jobs when another is added")
    dialog = open_setup()
    dialog.shot("setup")
    j.key("Alt+n")
    j.type("KxChosen")
    dialog.shot("setup-chosen")
    j.key("Return")
    dialog.wait_gone()
    server.add("KxAdded")
    before = server.jobs()
    press(print_button)
    job = server.wait_job("KxChosen", before)
    H.check(server.pages(job) == pages,
            f"{job} holds {server.pages(job)} pages, the report {pages}")

    # Print clicked as soon as the setup is gone, the pointer left where it clicked: the click
    # is answered each time (the queue holds its jobs, so that each round is quick to see).
    server.run("cupsdisable", "KxChosen")
    for round in range(1, 7):
        j.step(f"Print right after the setup's OK, round {round}")
        dialog = open_setup()
        j.key("Return")
        dialog.wait_gone()
        held = len(server.jobs("not-completed"))
        press(print_button)
        H.wait_until(lambda: len(server.jobs("not-completed")) > held,
                     "the job of a Print clicked right after the setup's OK", 20, interval=0.1)
        print_over()
    server.run("cancel", "-a", "KxChosen")
    server.run("cupsenable", "KxChosen")

    j.step("a page range that runs backwards is refused in the setup")
    dialog = open_setup()
    P.click_text(j, dialog, "Pages", "radio button")
    j.key("Tab")
    j.key("Ctrl+a")
    j.type(str(pages))
    j.key("Tab")
    j.key("Ctrl+a")
    j.type("1")
    dialog.shot("setup-backwards")
    j.key("Return")
    said = read_message(j, [preview, main, dialog], "backwards")
    H.check(said == f'The pages from {pages} to 1 run backwards. Enter the first page to print '
            'in "from" and the last in "to".', f"a backwards range is answered with: {said!r}")
    H.check(dialog.mapped(), "the setup closed on a backwards range")
    j.key("Escape")
    dialog.wait_gone()

    j.step("a portrait print of the landscape report is asked about first")
    dialog = open_setup()
    P.click_text(j, dialog, "Portrait", "radio button")
    dialog.shot("setup-portrait")
    j.key("Return")
    dialog.wait_gone()
    before = server.jobs() + server.jobs("not-completed")
    press(print_button)
    said = read_message(j, [preview, main], "too-wide", answer="Escape")
    H.check(re.fullmatch(r"The report is 2\d\d mm wide; the paper in portrait is 210 mm wide\. "
                         r"What lies beyond the paper's right edge is not printed\.\n*"
                         r"Print all the same\?", said),
            f"a portrait print of the landscape report is met with: {said!r}")
    time.sleep(1)
    H.check(server.jobs() + server.jobs("not-completed") == before,
            "the report was printed after No")
    dialog = open_setup()
    P.click_text(j, dialog, "Landscape", "radio button")
    j.key("Return")
    dialog.wait_gone()

    j.step("a queue that refuses jobs is said")
    server.run("cupsreject", "-r", "closed by the journey", "KxChosen")
    before = server.jobs() + server.jobs("not-completed")
    press(print_button)
    said = read_message(j, [preview, main], "refused")
    H.check('"KxChosen" did not take the document' in said and "not accepting jobs" in said,
            f"the message for a queue that refuses jobs reads: {said!r}")
    H.check(server.jobs() + server.jobs("not-completed") == before,
            "a job was made on a queue that refuses jobs")
    server.run("cupsaccept", "KxChosen")

    j.step("Escape stops a wait for the server and leaves the preview open")
    server.freeze()
    try:
        press(print_button)
        progress = j.wait_window("Print server", SERVER_WAIT, exclude=[main, preview])
        progress.wait_focus()
        progress.shot("waiting")
        j.key("Escape")
        progress.wait_gone()
        H.check(j.stays_mapped(preview, 2), "the preview closed after Escape stopped the wait")
        others = [j.title_of(w) for w in j.top_windows() if w.id not in (preview.id, main.id)]
        H.check(others == [], f"windows came up after the wait was stopped: {others}")
    finally:
        server.thaw()

    # The server stops answering: the preview goes on drawing itself (at a new size) while the
    # print waits for it, and then the user is told.
    j.step("a server that stops answering is said, the preview alive meanwhile")
    server.freeze()
    try:
        pressed = time.monotonic()
        press(print_button)
        x, y, width, height = preview.geometry()
        preview.xwin.configure(width=width + 160)
        j.display.sync()

        # The server's wait is longer than this bound: a preview that draws itself within it
        # did so while the print waited.
        def redrawn():
            shot = preview.shot()
            if shot.size[0] != width + 160:
                return None
            strip = shot.crop((width + 40, 60, width + 150, 120)).convert("L")
            return shot if max(strip.getdata()) > 60 else None

        grown = H.wait_until(redrawn, "the preview to draw itself at its new size while the "
                             "print waits for the stopped server", SERVER_WAIT - 2)
        j.keep(grown, "redrawn-while-waiting")
        said = read_message(j, [preview, main], "server-stopped",
                            bound=SERVER_WAIT + H.STEP_BOUND)
        took = time.monotonic() - pressed
        # The wait said is the wait there was: less than the server's time when a listing
        # begun before (the stopped wait above) was joined, never more than it took.
        waited = re.search(r"The print server does not answer \(waited (\d+) s\)\.", said)
        H.check(waited and 1 <= int(waited[1]) <= min(SERVER_WAIT, took) + 0.5,
                f"the message for a stopped print server, {took:.1f} s after Print, reads: "
                f"{said!r}")
    finally:
        server.thaw()
    H.check(preview.mapped(), "the preview is gone")

    j.step("the chosen printer gone: the report still opens, and Print and the setup say so")
    j.key("Escape")
    preview.wait_gone()
    server.run("lpadmin", "-x", "KxChosen")
    H.check("KxChosen" not in server.lpstat("-p"), "KxChosen was not removed")
    preview, icons = open_report()
    preview.shot("preview-printer-gone")
    setup_button, print_button = icons[-5], icons[-4]
    before = server.jobs() + server.jobs("not-completed")
    press(print_button)
    said = read_message(j, [preview, main], "printer-gone")
    H.check(said.startswith('The printer "KxChosen" is not available. Choose another one in the '
                            'printer setup.'), f"Print with the chosen printer gone says: {said!r}")
    H.check(server.jobs() + server.jobs("not-completed") == before,
            "the report was printed elsewhere than on the printer chosen")
    dialog = open_setup()
    notice = H.wait_until(lambda: [t for t in dialog.labels() if "KxChosen" in t],
                          "the setup to say that the chosen printer is gone")
    dialog.shot("setup-printer-gone")
    H.check(notice == ['The printer "KxChosen" chosen before is not available. Another printer '
                       'is shown.'], f"the setup says: {notice!r}")
    j.key("Escape")
    dialog.wait_gone()


if __name__ == "__main__":
    sys.exit(H.main("hx2_print", journey))
