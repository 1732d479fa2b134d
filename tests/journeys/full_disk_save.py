"""Save on a full disk, in both programs, as a user's disk fills up: the file that was there keeps
every byte, a box names the file and gives the system's reason, nothing is left beside it, and the
window's title names no file that was not saved. Kanterix keeps its settings on that disk too: it
starts, reads them and ends on the full disk and the settings file stays as it was.
Kanterix: F5 over an opened HX3 file, Save As of a new HX2 file. Lexmill: Save over a language
file, on a full disk and on one that takes the bytes and is full only when they are flushed.
With room again, the same Save writes the file."""

import os
import sys

import disks as D
import harness as H
import panels as PN
import programs as P

REASON = "No space left on device"
NEW_TEL = "0041445550199"


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def refused(j, owner, name, path, kept):
    """The box that says the file could not be written, and why; the file keeps `kept`."""
    P.save_refused(j, owner, name, path, kept, REASON)


def start_kanterix(j):
    """Kanterix from its one program folder (made at the first start)."""
    if not hasattr(j, "kanterix_executable"):
        j.kanterix_executable = j.program_folder(j.built("app/Kanterix"),
                                                 shipped=("Language", "DefaultConfig"))
    return P.Kanterix(j, j.kanterix_executable)


def exit_kanterix(j, kanterix):
    """File, Exit, by the keys a person uses for them (Alt+F, X)."""
    kanterix.exit()
    kanterix.wait_exit()


def kanterix_saves(j, disk):
    settings = disk.file("user.registry")
    j.extra_env["KX_REGISTRY_USER"] = settings
    j.step("Kanterix with room: the port set, its settings written")
    kanterix = start_kanterix(j)
    kanterix.set_port(os.path.join(j.home, "ttyKX-none"))
    exit_kanterix(j, kanterix)
    H.check(os.path.exists(settings), "Kanterix wrote no settings file")
    panel_file = PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()), disk.file("Anlage Zürich.tcfg"))
    kept = file_bytes(panel_file)
    settings_kept = file_bytes(settings)

    disk.fill()
    j.step("Kanterix on the full disk: started, an HX3 file opened and a telephone edited")
    kanterix = start_kanterix(j)
    main = kanterix.window
    H.check(file_bytes(settings) == settings_kept, "reading the settings changed their file")
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, panel_file)
    title = r"Kanterix - \[HX3 configuration - Anlage Zürich\.tcfg\]"
    j.wait_window(title)
    kanterix.show_page(1)  # Users
    P.edit_cell_text(j, main, PN.HX3_USERS[0][1], NEW_TEL)

    j.step("Kanterix: F5 on the full disk")
    kanterix.activate()
    j.key("F5")
    refused(j, main, "kanterix-f5-refused", panel_file, kept)
    H.check(file_bytes(panel_file) == kept, "F5 on a full disk changed the file")
    P.wait_shown(main, NEW_TEL)

    j.step("Kanterix: Save As of a new HX2 file on the full disk")
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[HX2 configuration\]")
    new_file = disk.file("Neu Bern.tcfg")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, main, new_file)
    refused(j, main, "kanterix-save-as-refused", new_file, None)
    H.check(not os.path.exists(new_file), "Save As on a full disk left a file")
    j.wait_window(r"Kanterix - \[HX2 configuration\]")  # no file named in the title

    j.step("Kanterix: ended on the full disk")
    exit_kanterix(j, kanterix)
    H.check(file_bytes(settings) == settings_kept, "Kanterix emptied or changed its settings file "
            f"on the full disk ({len(file_bytes(settings))} bytes, {len(settings_kept)} before)")
    H.check(disk.names() == ["Anlage Zürich.tcfg", "user.registry"],
            f"files left on the full disk: {disk.names()}")

    j.step("Kanterix with room again: Save As writes the file")
    disk.free()
    kanterix = start_kanterix(j)
    kanterix.open_editor(P.Kanterix.DEVICE_HX2)
    j.wait_window(r"Kanterix - \[HX2 configuration\]")
    kanterix.menu(P.Kanterix.BAR_FILE, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, kanterix.window, new_file)
    H.wait_file(new_file, "the HX2 file saved with room")
    j.wait_window(r"Kanterix - \[HX2 configuration - Neu Bern\.tcfg\]")
    H.check(len(file_bytes(new_file)) == 8196, "the HX2 file saved with room is not whole")
    kanterix.process.end()
    j.extra_env.pop("KX_REGISTRY_USER")


def lng_bytes(entries):
    def string(text):
        data = text.encode("cp1252")
        return len(data).to_bytes(4, "little") + data

    out = (1).to_bytes(4, "little") + string("English") + len(entries).to_bytes(4, "little")
    for key, text in entries:
        out += string(key) + string(text)
    return out


def lexmill_saves(j, lexmill, disk, kind):
    """An edit saved over a language file on the disk, which is `kind` ("full", "full only at
    the flush"): refused, the file as it was; with room again, saved."""
    language = disk.file("Main.lng")
    entries = [(f"TButton(Button{n}.Caption)", f"Taste {n} für Zürich") for n in range(1, 300)]
    with open(language, "wb") as f:
        f.write(lng_bytes(entries))
    kept = file_bytes(language)
    main = lexmill.window
    lexmill.open(language)
    lexmill.find_key("TButton(Button7.Caption)")
    lexmill.focus_table()
    lexmill.right()
    lexmill.edit_current("Sichern")

    j.step(f"Lexmill: Save on a disk that is {kind}")
    disk.fill()
    lexmill.choose(P.Lexmill.MENU_SAVE)
    P.answer_file_dialog(j, main, language)
    refused(j, main, f"lexmill-save-refused-{kind.split()[-1]}", language, kept)
    H.check(file_bytes(language) == kept, f"Save on a disk that is {kind} changed the language "
            "file")
    H.check(disk.names() == ["Main.lng"], f"files left on the disk that is {kind}: "
            f"{disk.names()}")
    P.wait_shown(main, "Sichern")

    j.step(f"Lexmill: Save with room again on the disk that was {kind}")
    disk.free()
    lexmill.save(language)
    saved = H.read_whole(language, "the language file saved with room", P.read_lng)[1]
    H.check(saved.get("TButton(Button7.Caption)") == ["Sichern"],
            f"the language file saved with room holds "
            f"{saved.get('TButton(Button7.Caption)')} for the edited key, not ['Sichern']")


def journey(j):
    with D.FullDisk(j) as disk:
        kanterix_saves(j, disk)
    # A network or thin-provisioned disk takes every byte and says that it is full when they
    # are flushed: one Lexmill saves on both kinds. Its full disk is the preloaded library's,
    # which a run without root meets for every disk (Kanterix's is a tmpfs where the journey
    # may mount one).
    with D.FullDisk(j, "Sprachen Zürich", preloaded=True) as full, \
            D.FullDisk(j, "Netz Zürich", at_flush=True) as network:
        lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
        lexmill_saves(j, lexmill, full, "full")
        lexmill_saves(j, lexmill, network, "full only at the flush")


if __name__ == "__main__":
    sys.exit(H.main("full_disk_save", journey))
