"""An exception that escapes a command's handler does not end the program: it is shown and the
program goes on with the user's unsaved edits. Kanterix: Set Panel Timer on a port that does not
exist (the handler's port raises), with a user's telephone edited and not saved; the box says
what to do, the window stays, and F5 then saves the edit."""

import os
import re
import sys

import harness as H
import panels as PN
import programs as P

NEW_TEL = "0041445550199"


def kanterix_goes_on(j):
    kanterix = P.Kanterix(j, j.program_folder(j.built("app/Kanterix"),
                                              shipped=("Language", "DefaultConfig")))
    main = kanterix.window
    missing = os.path.join(j.home, "ttyKX-nowhere")
    kanterix.set_port(missing)
    kanterix.open_editor(P.Kanterix.DEVICE_HX3)
    j.wait_window(r"Kanterix - \[HX3 configuration\]")
    path = PN.make_tcfg(j, "hx3", PN.hx3_file_image(PN.hx3_panel()), os.path.join(j.home, "Anlage Zürich.tcfg"))
    kanterix.menu(P.Kanterix.BAR_FILE, 0)
    P.answer_file_dialog(j, main, path)
    j.wait_window(r"Kanterix - \[HX3 configuration - Anlage Zürich\.tcfg\]")

    j.step("Kanterix: a user's telephone edited, not saved")
    kanterix.show_page(1)  # Users
    P.edit_cell_text(j, main, PN.HX3_USERS[0][1], NEW_TEL)

    j.step("Kanterix: Set Panel Timer on a port that does not exist")
    kanterix.show_page(0)  # System Options, where the clock's buttons are
    P.click_text(j, main, "Set Panel Timer", role="push button")
    P.acknowledge(j, main, "kanterix-port-missing",
                  says=rf"Unable to open com port {re.escape(missing)}: there is no such port\..*")
    H.check(kanterix.process.running(),
            f"Kanterix ended (status {kanterix.process.popen.returncode}) after the handler's "
            "exception was shown")
    kanterix.show_page(1)
    P.wait_shown(main, NEW_TEL)
    main.shot("kanterix-goes-on")

    j.step("Kanterix: the edit saved with F5")
    before = os.stat(path).st_mtime_ns
    kanterix.activate()
    j.key("F5")
    H.wait_until(lambda: os.stat(path).st_mtime_ns != before, "F5 to write the file")
    saved = PN.read_tcfg(j, "hx3", path)
    H.check(PN.field_text(saved, PN.hx3_user_tel(1)) == NEW_TEL,
            "the file F5 wrote after the exception lacks the edited telephone")
    kanterix.process.end()


def journey(j):
    kanterix_goes_on(j)


if __name__ == "__main__":
    sys.exit(H.main("handler_exception", journey))
