"""Settings that cannot be kept are said, once, when they are made, and both programs keep them in
one home. Kanterix with its settings folder on a disk that fills up: the port chosen in Settings
(OK) is said at once, naming the file and the reason, and holds for the run; Exit says it where the
file Kanterix remembers is not kept; after a restart with room the old port is back, as said.
Lexmill's last folder on that disk is said once. With HOME naming a folder that is not there, the
port is said not kept and nothing is made there. With HOME unset, the settings go to the account's
home in the password database (the journey's own, given by a preloaded library), never to
"/.config". Root with another user's environment (sudo -E) keeps its settings in its own home and
makes nothing in theirs. A fault raised while Kanterix reads its settings at start is shown, and
Kanterix goes on."""

import os
import re
import shutil
import subprocess
import sys

import disks as D
import harness as H
import programs as P

KEPT = "The settings made now hold until the program ends."


def stored(path, name):
    """The value of a setting in a settings file, as an outside reader finds it."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + "=s:"):
                return line.rstrip("\n")[len(name) + 3:]
    return None


def said_not_kept(j, file, reason, verb="write"):
    """Answers the box that says the settings file did not take a setting, and why."""
    def answer(owner, name, exclude=()):
        P.acknowledge(j, owner, name, exclude=exclude,
                      says=rf"Cannot {verb} file \"{re.escape(file)}\": {reason}\. "
                           + re.escape(KEPT))
    return answer


def restarted_shows(j, executable, port, name, at_exit=None):
    """Kanterix started again: its Settings show the port, and it ends with Exit (`at_exit`
    answers what shows on the way)."""
    kanterix = P.Kanterix(j, executable)
    shown = kanterix.port_shown(name)
    H.check(shown == port, f"after a restart Kanterix shows the port {shown!r}, not {port!r}")
    kanterix.exit()
    if at_exit:
        at_exit(kanterix.window, f"{name}-exit")
    kanterix.wait_exit()


def port_set_and_exit(j, executable, port):
    """Kanterix started, the port chosen in Settings, and Exit: nothing to say on the way."""
    kanterix = P.Kanterix(j, executable)
    kanterix.set_port(port)
    kanterix.exit()
    kanterix.wait_exit()


def kanterix_on_a_full_disk(j, executable):
    with D.FullDisk(j, "Einstellungen Süd") as disk:
        j.extra_env.update({"XDG_CONFIG_HOME": disk.path, "KX_REGISTRY_USER": None})
        registry = os.path.join(disk.path, "Velmora", "user.registry")
        first = os.path.join(j.home, "ttyKX-Erster")
        second = os.path.join(j.home, "ttyKX-Zweiter")

        j.step("Kanterix with room: a port chosen")
        port_set_and_exit(j, executable, first)
        H.check(stored(registry, "COM") == first,
                f"the settings file holds the port {stored(registry, 'COM')!r}")
        with open(registry, "rb") as f:
            kept = f.read()

        disk.fill()
        j.step("Kanterix on the full disk: another port, OK")
        kanterix = P.Kanterix(j, executable)
        full = said_not_kept(j, registry, "No space left on device")
        kanterix.set_port(second, after_ok=lambda dialog: full(
            dialog, "port-not-kept", exclude=[kanterix.window]))
        H.check(kanterix.port_shown("port-held") == second,
                "the port chosen does not hold for the run")
        j.step("Kanterix: Exit says nothing again")
        kanterix.exit()
        kanterix.wait_exit()

        j.step("Kanterix on the full disk: a file saved elsewhere, then Exit")
        kanterix = P.Kanterix(j, executable)
        kanterix.open_editor(P.Kanterix.DEVICE_HX2)
        j.wait_window(r"Kanterix - \[HX2 configuration\]")
        saved = os.path.join(j.home, "Anlage Süd.tcfg")
        kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
        P.answer_file_dialog(j, kanterix.window, saved)
        j.wait_window(r"Kanterix - \[HX2 configuration - Anlage Süd\.tcfg\]")
        kanterix.exit()
        full(kanterix.window, "file-name-not-kept")
        kanterix.wait_exit()
        with open(registry, "rb") as f:
            H.check(f.read() == kept, "the settings file changed on the full disk")

        j.step("Lexmill on the full disk: a file opened, its folder not kept")
        language = os.path.join(j.home, "Sprachen Süd", "Main.lng")
        os.makedirs(os.path.dirname(language))
        shutil.copyfile(j.built("app/Language/Main.lng"), language)
        lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
        lexmill.choose(P.Lexmill.MENU_OPEN)
        P.answer_file_dialog(j, lexmill.window, language)
        full(lexmill.window, "folder-not-kept")
        H.wait_until(lexmill.current_cell, f"Lexmill to show {language}")
        lexmill.process.end()
        with open(registry, "rb") as f:
            H.check(f.read() == kept, "Lexmill changed the settings file on the full disk")

        disk.free()
        j.step("Kanterix with room again: the port of before, as said")
        restarted_shows(j, executable, first, "port-after-restart")
    j.extra_env.clear()


def kanterix_without_its_home(j, executable):
    gone = os.path.join(j.out_dir, "gone")
    j.extra_env.update({"HOME": os.path.join(gone, "kx"), "XDG_CONFIG_HOME": None,
                        "XDG_DATA_HOME": None, "XDG_CACHE_HOME": None, "KX_REGISTRY_USER": None})
    j.step("Kanterix with HOME naming no folder: the port said not kept")
    kanterix = P.Kanterix(j, executable)
    port = os.path.join(j.home, "ttyKX-Dritter")
    missing = said_not_kept(j, os.path.join(gone, "kx", ".config", "Velmora", "user.registry"),
                            "No such file or directory", verb="create")
    kanterix.set_port(port, after_ok=lambda dialog: missing(
        dialog, "no-home-port", exclude=[kanterix.window]))
    H.check(kanterix.port_shown("no-home-port-held") == port,
            "the port chosen does not hold for the run")
    kanterix.exit()
    kanterix.wait_exit()
    H.check(not os.path.exists(gone), "Kanterix made folders where its home should be")
    # Nothing is kept in a run without a home: its first setting, the file remembered at Exit,
    # says so again.
    restarted_shows(j, executable, "", "no-home-restart", at_exit=missing)
    j.extra_env.clear()


def account_home(j, name):
    """A home of the account that runs the programs, as the password database names it (through
    the preloaded library)."""
    home = os.path.join(j.out_dir, name)
    os.makedirs(home)
    j.extra_env.update({"LD_PRELOAD": j.preload("tests/journeys/libkx_journey_faults.so"),
                        "KX_ACCOUNT_HOME": home, "KX_REGISTRY_USER": None})
    return home


def kanterix_with_home_unset(j, executable):
    j.step("Kanterix with HOME unset: the account's home")
    home = account_home(j, "account")
    j.extra_env.update({"HOME": None, "XDG_CONFIG_HOME": None, "XDG_DATA_HOME": None,
                        "XDG_CACHE_HOME": None})
    root_config = "/.config"
    before = os.path.exists(root_config) and sorted(os.listdir(root_config))
    port = os.path.join(j.home, "ttyKX-Vierter")
    port_set_and_exit(j, executable, port)
    registry = os.path.join(home, ".config", "Velmora", "user.registry")
    H.check(stored(registry, "COM") == port,
            f"the port is not in the account's home ({registry}: {stored(registry, 'COM')!r})")
    after = os.path.exists(root_config) and sorted(os.listdir(root_config))
    H.check(after == before, f"Kanterix wrote into {root_config}: {after}")
    restarted_shows(j, executable, port, "home-unset-restart")
    j.extra_env.clear()


def root_in_another_users_home(j, executable):
    if os.geteuid() != 0:
        print("  skipped: root with another user's home (the journey does not run as root)",
              flush=True)
        return
    j.step("Root with another user's environment (sudo -E)")
    theirs = os.path.join(j.out_dir, "anna")
    user = f"kxj{os.getpid() % 100000}"
    H.run_tool(["useradd", "--system", "--no-create-home", "--home-dir", theirs,
                "--shell", "/usr/sbin/nologin", user], "making the journey's user")
    try:
        os.makedirs(theirs)
        uid = int(subprocess.run(["id", "-u", user], capture_output=True, check=True).stdout)
        os.chown(theirs, uid, uid)
        own = account_home(j, "root's home")
        j.extra_env.update({"HOME": theirs, "XDG_CONFIG_HOME": os.path.join(theirs, ".config"),
                            "XDG_DATA_HOME": os.path.join(theirs, ".local", "share"),
                            "XDG_CACHE_HOME": os.path.join(theirs, ".cache")})
        port = os.path.join(j.home, "ttyKX-Fuenfter")
        port_set_and_exit(j, executable, port)
        made = [os.path.join(d, n) for d, ds, fs in os.walk(theirs) for n in ds + fs]
        H.check(not made, f"root made files in {user}'s home: {made}")
        registry = os.path.join(own, ".config", "Velmora", "user.registry")
        H.check(stored(registry, "COM") == port, f"root's port is not in its own home ({registry})")
    finally:
        j.extra_env.clear()
        subprocess.run(["userdel", user], capture_output=True)


def kanterix_start_fault(j, executable):
    j.step("Kanterix: a fault raised while it reads its settings at start")
    j.extra_env.update({"LD_PRELOAD": j.preload("tests/journeys/libkx_journey_faults.so"),
                        "KX_RAISE_AT_FSYNC": "user.registry"})
    registry = os.path.join(j.home, "config", "user.registry")
    if os.path.exists(registry):
        os.remove(registry)

    def fault_shown(process):
        box = j.wait_window("Kanterix", H.START_BOUND, process=process)
        box.wait_focus()
        said = H.wait_until(box.message, "the box at the start to say something")
        box.shot("start-fault")
        H.check(re.fullmatch(r"The journey raised this exception while \".*user\.registry.*\" "
                             r"was being written\. " + re.escape(KEPT), said, re.S),
                f"the box at the start says '{said}'")
        j.key("Return")
        box.wait_gone()
        return ()

    kanterix = P.Kanterix(j, executable, before_window=fault_shown)
    port = os.path.join(j.home, "ttyKX-Sechster")
    kanterix.set_port(port)  # said once: not again
    H.check(kanterix.port_shown("start-fault-port") == port, "the port does not hold for the run")
    kanterix.exit()
    kanterix.wait_exit()
    j.extra_env.clear()


def journey(j):
    executable = j.program_folder(j.built("app/Kanterix"), shipped=("Language", "DefaultConfig"))
    kanterix_on_a_full_disk(j, executable)
    kanterix_without_its_home(j, executable)
    kanterix_with_home_unset(j, executable)
    root_in_another_users_home(j, executable)
    kanterix_start_fault(j, executable)


if __name__ == "__main__":
    sys.exit(H.main("settings_kept", journey))
