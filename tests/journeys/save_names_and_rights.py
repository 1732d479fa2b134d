"""Saves as users type them and files the user may not replace. Kanterix's Save As of a name with
double quotes typed with its folder (`Anlage "Nord".tcfg`) writes that file in that folder (not
Nord.tcfg in the folder the dialog showed, where one waits), the title names it, and a second Save
As asks about it by its name. Lexmill saves `Liste "Süd".lng` so too. Lexmill's Save over the
user's own read-only file and over a pipe is refused with a word, the file as it was; run as root,
its Save over a file that another user (made for the journey) put into a folder everyone may write
to is refused and the file stays that user's."""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

import harness as H
import panels as PN
import programs as P


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def kanterix_quoted_name(j):
    executable = j.program_folder(j.built("app/Kanterix"), shipped=("Language", "DefaultConfig"))
    # The folder the dialog shows first holds a file of the name Qt would have read.
    decoy = os.path.join(os.path.dirname(executable), "MyConfig", "Nord.tcfg")
    os.makedirs(os.path.dirname(decoy))
    with open(decoy, "wb") as f:
        f.write(b"not Kanterix's")
    folder = os.path.join(j.home, "Anlagen Süd")
    os.makedirs(folder)
    target = os.path.join(folder, 'Anlage "Nord".tcfg')

    j.step("Kanterix: Save As of a name with double quotes")
    kanterix = P.Kanterix(j, executable)
    main = kanterix.window
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, target)
    H.wait_file(target, "the file of the name typed")
    j.wait_window(r'Kanterix - \[HX3 configuration - Anlage "Nord"\.tcfg\]')
    H.check(file_bytes(decoy) == b"not Kanterix's", "Save As wrote over Nord.tcfg of MyConfig")
    H.check(sorted(os.listdir(folder)) == ['Anlage "Nord".tcfg'],
            f"the folder typed holds {sorted(os.listdir(folder))}")
    H.check(len(PN.read_tcfg(j, "hx3", target)) > 0, "the file saved is no HX3 configuration")

    j.step("Kanterix: Save As of that name again asks about it by its name")
    before = os.stat(target).st_mtime_ns
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, target)
    box = P.read_message(j, main)
    box.shot("overwrite-question")
    H.check(box.said == f'Save and overwrite "{target}"?',
            f"the question over an existing file says '{box.said}'")
    j.key("Alt+y")
    box.wait_gone()
    H.wait_until(lambda: os.stat(target).st_mtime_ns != before, "the file to be written again")
    kanterix.process.end()


def refused(j, lexmill, path, name, reason):
    """Save under the path of a file that is there: Lexmill's question answered Yes, and the
    box that says why it was not written."""
    lexmill.choose(P.Lexmill.MENU_SAVE)
    P.answer_file_dialog(j, lexmill.window, path)
    question = P.read_message(j, lexmill.window)
    question.shot(f"{name}-question")
    H.check(question.said == f'"{path}" exists already. Do you want to replace it?',
            f"Lexmill asks '{question.said}'")
    j.key("Alt+y")
    question.wait_gone()
    P.acknowledge(j, lexmill.window, name,
                  says=rf"Cannot write file \"{re.escape(path)}\": {reason}\.")


def lexmill_names_and_rights(j):
    folder = os.path.join(j.home, "Sprachen Süd")
    os.makedirs(folder)
    own = os.path.join(folder, "Main.lng")
    # The key to edit is not on the first row, where the table opens.
    P.write_lng(own, ["English"], [("MainForm", ["Kanterix"]),
                                   ("TButton(Button1.Caption)", ["Lesen"])])
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
    lexmill.open(own)
    lexmill.find_key("TButton(Button1.Caption)")
    lexmill.focus_table()
    lexmill.right()
    lexmill.edit_current("Sichern")

    j.step("Lexmill: Save of a name with double quotes")
    quoted = os.path.join(folder, 'Liste "Süd".lng')
    lexmill.save(quoted)
    H.check(P.read_lng(quoted)[1]["TButton(Button1.Caption)"] == ["Sichern"],
            "the file of the quoted name lacks the edit")
    H.check(not os.path.exists(os.path.join(folder, "Süd.lng")), "Save wrote Süd.lng")

    j.step("Lexmill: Save over the user's own read-only file")
    os.chmod(own, 0o444)
    kept = file_bytes(own)
    refused(j, lexmill, own, "read-only", "The file is read-only")
    H.check(file_bytes(own) == kept and stat.S_IMODE(os.stat(own).st_mode) == 0o444,
            "the read-only file was replaced")

    j.step("Lexmill: Save over a pipe")
    pipe = os.path.join(folder, "Pipe.lng")
    os.mkfifo(pipe)
    refused(j, lexmill, pipe, "pipe", "It is a pipe, not a file")
    H.check(stat.S_ISFIFO(os.lstat(pipe).st_mode), "the pipe was replaced by a file")

    if os.geteuid() != 0:
        print("  skipped: a file planted by another user (the journey does not run as root)",
              flush=True)
        lexmill.process.end()
        return
    j.step("Lexmill as root: Save over a file another user put into a shared folder")
    shared = tempfile.mkdtemp(prefix="kx-geteilt-", dir="/tmp")
    os.chmod(shared, 0o1777)
    user = f"kxj{os.getpid() % 100000}"
    H.run_tool(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user],
               "making the journey's user")
    try:
        planted = os.path.join(shared, "Bericht.lng")
        H.run_tool(["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                    "sh", "-c", 'printf "planted" > "$0"', planted], "the other user's file")
        owner = os.stat(planted).st_uid
        H.check(owner != 0, "the other user's file is root's")
        refused(j, lexmill, planted, "planted",
                "It belongs to another user, in a folder that others may write to")
        H.check(file_bytes(planted) == b"planted" and os.stat(planted).st_uid == owner,
                "root wrote the file the other user planted")
    finally:
        subprocess.run(["userdel", user], capture_output=True)
        shutil.rmtree(shared, ignore_errors=True)
    lexmill.process.end()


def journey(j):
    kanterix_quoted_name(j)
    lexmill_names_and_rights(j)


if __name__ == "__main__":
    sys.exit(H.main("save_names_and_rights", journey))
