"""Installed programs on a desktop whose home cannot take their files. A home that does not exist
(HOME names a folder that is not there, the XDG folders unset), run as whoever runs the journey
(root too): Kanterix is set up, opens and saves a configuration file elsewhere, Lexmill saves a
language file; each says once that its settings cannot be kept, and neither makes a single folder
where the home should be. A home that is read-only: Lexmill crashes, and its report dialog says,
once, that the report could not be kept in the log and where the log would have gone; so does
its report on a home whose disk is full."""

import os
import re
import shutil
import signal
import subprocess
import sys

import disks as D
import harness as H
import panels as PN
import programs as P


def without_home(j, home):
    j.extra_env.update({"HOME": home, "XDG_CONFIG_HOME": "", "XDG_DATA_HOME": "",
                        "XDG_CACHE_HOME": "", "KX_REGISTRY_USER": ""})


def missing_home(j):
    gone = os.path.join(j.out_dir, "gone")
    without_home(j, os.path.join(gone, "kx"))
    settings = os.path.join(gone, "kx", ".config", "Velmora", "user.registry")

    def not_kept(owner, name, exclude=()):
        """The box that says the settings cannot be kept without the home."""
        P.acknowledge(j, owner, name, exclude=exclude,
                      says=rf"Cannot create file \"{re.escape(settings)}\": No such file or "
                           r"directory\. The settings made now hold until the program ends\.")

    j.step("Kanterix without its home: set up, a file opened and saved elsewhere")
    kanterix = P.Kanterix(j, P.installed(j, "app/Kanterix", "prefix"))
    main = kanterix.window
    kanterix.set_port(os.path.join(j.home, "ttyKX-none"),
                      after_ok=lambda dialog: not_kept(dialog, "port-not-kept", exclude=[main]))
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    path = PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()), os.path.join(j.home, "Anlage Zürich.tcfg"))
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    j.wait_window(r"Kanterix - \[HX3 configuration - Anlage Zürich\.tcfg\]")
    saved = os.path.join(j.home, "Kopie Zürich.tcfg")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, saved)
    H.wait_file(saved, "the configuration saved elsewhere")
    kanterix.process.end()
    H.check(not os.path.exists(gone), "Kanterix made folders where its home should be: " +
            ", ".join(os.path.join(d, n) for d, ds, fs in os.walk(gone) for n in ds + fs))

    j.step("Lexmill without its home: a language file saved")
    language = os.path.join(j.home, "Main.lng")
    shutil.copyfile(j.built("app/Language/Main.lng"), language)
    lexmill = P.Lexmill(j, P.installed(j, "lexmill/Lexmill", "lexmill-prefix"))
    lexmill.choose(P.Lexmill.MENU_OPEN)
    P.answer_file_dialog(j, lexmill.window, language)
    not_kept(lexmill.window, "folder-not-kept")
    H.wait_until(lexmill.current_cell, f"Lexmill to show {language}")
    lexmill.find_key("TMenuItem(Setup1.Caption)")
    lexmill.focus_table()
    lexmill.right()
    lexmill.edit_current("Einstellungen")
    lexmill.save(language)
    lexmill.process.end()
    H.check(not os.path.exists(gone), "Lexmill made folders where its home should be: " +
            ", ".join(os.path.join(d, n) for d, ds, fs in os.walk(gone) for n in ds + fs))
    j.extra_env.clear()


def read_only_home(j):
    data = os.path.join(j.out_dir, "read-only data")
    os.makedirs(data)
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "ro,size=64k", "kx-journey-ro", data],
        capture_output=True).returncode == 0
    if not mounted:
        os.chmod(data, 0o555)
    try:
        j.extra_env["XDG_DATA_HOME"] = data
        j.step("Lexmill with a read-only home crashes")
        executable = P.installed(j, "lexmill/Lexmill", "crash-prefix")
        program = j.start("Lexmill", [executable])
        log = os.path.join(data, "MishapLog", "Lexmill", "Lexmill.mhf")
        # Installed, the program's folder is never tried: the note names the user's alone.
        report_note(j, program, r"This report could not be kept in the log: \"" +
                    re.escape(log) + r"\" cannot be written "
                    r"\((Read-only file system|Permission denied)\)\.",
                    f"that the log could not be kept at {log}")
    finally:
        j.extra_env.clear()
        if mounted:
            subprocess.run(["umount", "-l", data], capture_output=True)
        else:
            os.chmod(data, 0o755)


def full_home(j):
    with D.FullDisk(j, "Daten Zürich") as disk:
        j.extra_env["XDG_DATA_HOME"] = disk.path
        disk.fill()
        j.step("Lexmill with a full home crashes")
        program = j.start("Lexmill", [P.installed(j, "lexmill/Lexmill", "full-prefix")])
        log = os.path.join(disk.path, "MishapLog", "Lexmill", "Lexmill.mhf")
        report_note(j, program, r"This report could not be kept in the log: \"" +
                    re.escape(log) + r"\" cannot be written \(No space left on device\)\.",
                    f"that the log could not be kept at {log}, the disk being full")
        j.extra_env.pop("XDG_DATA_HOME")


def read_only_mount(j, folder, fill=None):
    """`folder` made read-only for whoever runs the journey (root too: a tmpfs mounted read-only
    once `fill` has put its files in); returns how to undo it."""
    os.makedirs(folder, exist_ok=True)
    if os.geteuid() == 0 and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=64m", "kx-journey-ro", folder],
            capture_output=True).returncode == 0:
        if fill:
            fill(folder)
        subprocess.run(["mount", "-o", "remount,ro", folder], check=True, capture_output=True)
        return lambda: subprocess.run(["umount", "-l", folder], capture_output=True)
    if fill:
        fill(folder)
    os.chmod(folder, 0o555)
    return lambda: os.chmod(folder, 0o755)


def report_note(j, program, expected, what):
    """Lexmill crashed: its report dialog says, once, `expected` (a pattern); OK ends it."""
    main = j.wait_window("Lexmill", H.START_BOUND, process=program)
    os.kill(program.pid, signal.SIGSEGV)
    dialog = j.wait_window("Error occurred", H.START_BOUND, exclude=[main])
    dialog.wait_drawn().shot("report-dialog")
    said = [n.text for n in dialog.texts() if re.search(expected, n.text)]
    H.check(len(said) == 1, f"the report dialog does not say, once, {what}: it shows "
            f"{[n.text for n in dialog.texts() if n.text]}")
    P.click_text(j, dialog, "OK", role="push button")
    program.wait_exit(H.STEP_BOUND, "Lexmill after OK in the report dialog")
    others = [j.title_of(w) for w in j.top_windows()]
    H.check(not others, f"windows left after the report: {others}")


def read_only_program_and_home(j):
    """Lexmill run from a folder of its own (no installation) that cannot be written, with a
    read-only home: the log is tried beside the program, then in the user's log folder, and
    the report's note names both."""
    folder = os.path.join(j.out_dir, "Programm Süd")
    data = os.path.join(j.out_dir, "Daten Süd")
    undo = []
    try:
        undo.append(read_only_mount(j, folder, lambda f: shutil.copy2(
            j.built("lexmill/Lexmill"), os.path.join(f, "Lexmill"))))
        undo.append(read_only_mount(j, data))
        j.extra_env["XDG_DATA_HOME"] = data
        j.step("Lexmill from a read-only folder, with a read-only home, crashes")
        program = j.start("Lexmill", [os.path.join(folder, "Lexmill")])
        reason = r"\((Read-only file system|Permission denied)\)"
        beside = os.path.join(folder, "Lexmill.mhf")
        log = os.path.join(data, "MishapLog", "Lexmill", "Lexmill.mhf")
        report_note(j, program, r"This report could not be kept in the log: \"" +
                    re.escape(beside) + r"\" cannot be written " + reason + r", nor can \"" +
                    re.escape(log) + r"\" " + reason + r"\.",
                    f"that the log could be kept neither at {beside} nor at {log}")
    finally:
        j.extra_env.clear()
        for u in reversed(undo):
            u()


def journey(j):
    missing_home(j)
    read_only_home(j)
    full_home(j)
    read_only_program_and_home(j)


if __name__ == "__main__":
    sys.exit(H.main("home_unwritable", journey))
