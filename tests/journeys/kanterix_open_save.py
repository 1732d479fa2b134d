"""Kanterix's File commands as an installer uses them with two configuration files: the editor's
defaults saved as one file, a panel's configuration (read with F7) saved as another, the first
opened again and saved with F5. Save writes the file the editor shows, whose name the window's
title carries; the other file is left as it was, and the file saved keeps its access list and its
extended attribute (read back by getfacl and getfattr). After the editor is closed, File Open says
why it does nothing, and in a new editor an opened file is what F5 writes. An HX2 panel's file
opened in the HX3 editor is refused with a box that names the file and says what it is."""

import os
import re
import subprocess
import sys

import harness as H
import panels as PN
import programs as P

FILE_OPEN = 0
TITLE = r"Kanterix - \[HX3 configuration{}\]"


def file_menu(j, kanterix, item_index):
    """Clicks an item of the File menu. Once keys with modifiers have been typed the menu
    underlines its items' letters: a line of one pixel under a line of text is no item."""
    menu = P.click_caption(j, kanterix.window, 0)
    rows = H.wait_until(lambda: (lambda r: r if len(r) > item_index else None)(
        [row for row in menu.wait_drawn().text_rows() if row[1] - row[0] >= 3]),
        "the File menu to show its items")
    top, bottom = rows[item_index]
    menu.click(24, (top + bottom) // 2)
    menu.wait_gone()


def titled(name=None):
    return TITLE.format("" if name is None else " - " + re.escape(name))


def identity(path):
    """A file written again is a new file (written beside and renamed over the old one)."""
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns, st.st_size


def decoded(j, images, path):
    out = path + ".img"
    subprocess.run([images, "hx3-decode", path, out], check=True)
    with open(out, "rb") as f:
        return f.read()


def carried_list(path):
    """The file's access list as getfacl prints it."""
    return H.run_tool(["getfacl", "--absolute-names", path],
                      "reading the access list").decode("utf-8")


def carried_attributes(path):
    """The file's user.* attributes as getfattr prints them."""
    return H.run_tool(["getfattr", "--absolute-names", "-d", "-m", r"^user\.", path],
                      "reading the attributes").decode("utf-8")


def dialogs_over(j, owner):
    return [w for w in j.top_windows() if w.id != owner.id]


def open_then_save(j, kanterix, path, name):
    """File Open of the file, whose name the title then carries, and F5: the file is written
    again, without a question."""
    file_menu(j, kanterix, FILE_OPEN)
    P.answer_file_dialog(j, kanterix.window, path)
    j.wait_window(titled(name))
    before = identity(path)
    kanterix.activate()
    j.key("F5")
    H.wait_until(lambda: identity(path) != before, f"F5 to write {name}, the file opened")
    j.screenshot("saved-opened-file")
    asked = dialogs_over(j, kanterix.window)
    H.check(not asked, "F5 on an opened file asked: " + ", ".join(j.title_of(w) for w in asked))


def journey(j):
    images = j.built("tests/journeys/kx_journey_images")
    panel_image = os.path.join(j.home, "panel.img")
    subprocess.run([images, "hx3-panel", panel_image], check=True)
    panel = j.start("panel", [j.built("tests/sim/kx_sim_panel"), "hx3", "--image", panel_image],
                    stdout_pipe=True)
    (device,) = panel.read_lines(1, H.START_BOUND)

    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    kanterix.set_port(device)
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(titled())
    defaults_file = os.path.join(j.home, "Büro Süd.tcfg")
    panel_file = os.path.join(j.home, "Anlage Zürich.tcfg")

    # The editor's defaults as one file, the panel's configuration as the other.
    file_menu(j, kanterix, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, kanterix.window, defaults_file)
    H.wait_file(defaults_file, "the defaults saved")
    j.wait_window(titled("Büro Süd.tcfg"))
    kanterix.activate()
    j.key("F7")
    P.acknowledge(j, kanterix.window, "read-done", says="Configuration was received")
    file_menu(j, kanterix, P.Kanterix.FILE_SAVE_AS)
    P.answer_file_dialog(j, kanterix.window, panel_file)
    H.wait_file(panel_file, "the panel's configuration saved")
    j.wait_window(titled("Anlage Zürich.tcfg"))
    with open(panel_file, "rb") as f:
        panel_bytes = f.read()
    defaults_image = decoded(j, images, defaults_file)
    H.check(decoded(j, images, panel_file) != defaults_image,
            "the panel's configuration is the editor's defaults: the journey cannot tell them apart")

    # The defaults opened again: the title names them, and F5 writes them, not the file before.
    # The file carries an access list (a colleague may write, the group read) and an attribute
    # of the user's: the save keeps both, as the outside tools read them, and says nothing.
    H.run_tool(["setfacl", "-m", "u:nobody:rw,g::r,o::-", defaults_file],
               "giving the file an access list")
    H.run_tool(["setfattr", "-n", "user.kx.herkunft", "-v", "Büro Süd", defaults_file],
               "giving the file an attribute")
    access_list = carried_list(defaults_file)
    attributes = carried_attributes(defaults_file)
    H.check("user:nobody:rw-" in access_list and "Büro Süd" in attributes,
            f"the file took no list or attribute:\n{access_list}\n{attributes}")
    open_then_save(j, kanterix, defaults_file, "Büro Süd.tcfg")
    with open(panel_file, "rb") as f:
        H.check(f.read() == panel_bytes, "F5 changed the file saved before the one opened")
    H.check(decoded(j, images, defaults_file) == defaults_image,
            "the file opened and saved holds another configuration")
    H.check(carried_list(defaults_file) == access_list,
            f"the save changed the file's access list from\n{access_list}\nto\n"
            f"{carried_list(defaults_file)}")
    H.check(carried_attributes(defaults_file) == attributes,
            f"the save changed the file's attributes from\n{attributes}\nto\n"
            f"{carried_attributes(defaults_file)}")
    asked = dialogs_over(j, kanterix.window)
    H.check(not asked, "the save said something: " + ", ".join(j.title_of(w) for w in asked))

    # Without an editor File Open says why nothing opens.
    file_menu(j, kanterix, P.Kanterix.FILE_CLOSE)
    j.wait_window("Kanterix")
    file_menu(j, kanterix, FILE_OPEN)
    P.acknowledge(j, kanterix.window, "no-editor", title="Information",
                  says=r"Open the HX2 or HX3 editor from the Devices menu first:.*")

    # A new editor: the file opened in it is the file F5 writes.
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(titled())
    open_then_save(j, kanterix, panel_file, "Anlage Zürich.tcfg")
    with open(panel_file, "rb") as f:
        H.check(f.read() == panel_bytes, "the panel's file opened and saved changed")

    # The other model's file: refused, named, and told for what it is; the editor keeps its file.
    hx2_file = PN.make_tcfg(j, "hx2", PN.hx2_panel(),
                            os.path.join(j.home, "Zentrale Süd HX2.tcfg"))
    file_menu(j, kanterix, FILE_OPEN)
    P.answer_file_dialog(j, kanterix.window, hx2_file)
    P.acknowledge(j, kanterix.window, "other-model",
                  says='Wrong configuration data\n"Zentrale Süd HX2.tcfg": '
                       'this is an HX2 configuration')
    j.wait_window(titled("Anlage Zürich.tcfg"))


if __name__ == "__main__":
    sys.exit(H.main("kanterix_open_save", journey))
