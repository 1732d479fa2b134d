"""A logout while Lexmill's exception dialog shows: the desktop ends the programs of the session
with SIGTERM, a closed terminal ends them with SIGHUP. Before that, the main window answers the
window manager's ping while the dialog shows. Then Lexmill ends by the signal, its dialog
unanswered: the exception the dialog showed is in Lexmill's log, once, and nothing of the
library is left in the temporary folder. The language file it was saving stays as it was."""

import os
import re
import signal
import sys
import time

from Xlib import X, display as xdisplay
from Xlib.protocol import event as xevent

import harness as H
import programs as P

MESSAGE = "The journey raised this exception while"


def waited_for_processor(pid):
    """Seconds the program's main thread has waited for a processor so far."""
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            return int(f.read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0


def ping(j, window, pid):
    """Seconds the window took to answer the window manager's ping (_NET_WM_PING), without the
    time its program waited for a processor meanwhile; None when it never answered. Nothing new
    may be mapped meanwhile (its request would come to this client)."""
    d = xdisplay.Display(j.display_name)
    try:
        root = d.screen().root
        # The answer goes to the root window as to a window manager (the journey's screen has
        # none): the one client that redirects its windows hears it, here for a moment this one.
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.SubstructureRedirectMask)
        d.sync()
        protocols = d.intern_atom("WM_PROTOCOLS")
        net_wm_ping = d.intern_atom("_NET_WM_PING")
        stamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
        target = d.create_resource_object("window", window.id)
        message = xevent.ClientMessage(window=target, client_type=protocols,
                                       data=(32, [net_wm_ping, stamp, window.id, 0, 0]))
        waited = waited_for_processor(pid)
        sent = time.monotonic()
        target.send_event(message, event_mask=X.NoEventMask)
        d.flush()
        while time.monotonic() - sent < H.STEP_BOUND:
            while d.pending_events():
                e = d.next_event()
                if (e.type == X.ClientMessage and e.client_type == protocols and
                        e.data[1][0] == net_wm_ping and e.data[1][1] == stamp):
                    return time.monotonic() - sent - (waited_for_processor(pid) - waited)
            time.sleep(0.005)
        return None
    finally:
        d.close()


def lng_bytes(languages, entries):
    def string(text):
        data = text.encode("cp1252")
        return len(data).to_bytes(4, "little") + data

    out = len(languages).to_bytes(4, "little") + b"".join(string(n) for n in languages)
    out += len(entries).to_bytes(4, "little")
    for key, texts in entries:
        out += string(key) + b"".join(string(t) for t in texts)
    return out


def reports(log_path):
    if not os.path.exists(log_path):
        return ""
    with open(log_path, encoding="latin-1") as f:
        return f.read()


def journey(j):
    language = os.path.join(j.home, "Sprachen Zürich", "Main.lng")
    os.makedirs(os.path.dirname(language))
    with open(language, "wb") as f:
        f.write(lng_bytes(["English"], [("TMainForm.Caption", ["Kanterix"]),
                                        ("TButton(Button1.Caption)", ["Save File"])]))
    original = P.file_bytes(language)
    executable = j.program_folder(j.built("lexmill/Lexmill"), into="lexmill")
    log_path = os.path.join(os.path.dirname(executable), "Lexmill.mhf")
    tmp = os.path.join(j.home, "tmp")

    for number, name in ((signal.SIGTERM, "SIGTERM (a logout)"),
                         (signal.SIGHUP, "SIGHUP (the terminal closed)")):
        j.step(f"Lexmill: Save raises, its exception dialog shows; then {name}")
        # Flushing the file Lexmill writes raises.
        j.extra_env.update({"LD_PRELOAD": j.preload("tests/journeys/libkx_journey_faults.so"),
                            "KX_RAISE_AT_FSYNC": "Main.lng"})
        lexmill = P.Lexmill(j, executable)
        j.extra_env.clear()
        main = lexmill.window
        lexmill.open(language)
        lexmill.choose(P.Lexmill.MENU_SAVE)
        P.answer_file_dialog(j, main, language)
        dialog = j.wait_window("Error occurred", H.START_BOUND, exclude=[main])
        message = re.escape(MESSAGE) + r" \".*/Sprachen Zürich/.*Main\.lng.*\" was being written\."
        H.wait_until(lambda: [n for n in dialog.texts() if re.search(message, n.text)],
                     "the exception library's dialog to show the exception's message")
        dialog.shot(f"dialog-before-{number.name}")

        # The main window answers the window manager while the dialog waits for the user.
        took = ping(j, main, lexmill.process.pid)
        print(f"the main window answered the ping in {took} s", flush=True)
        H.check(took is not None and took < 1.0,
                f"the main window answered the window manager's ping in {took} s")

        logged = reports(log_path).count(MESSAGE)
        for pid in lexmill.process.session():
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass
        status = lexmill.process.wait_exit(H.STEP_BOUND, f"Lexmill after {name}")
        H.check(status == -number,
                f"Lexmill ended with status {status} after {name}, not by the signal")
        H.check(not lexmill.process.session(), f"a process of Lexmill's runs on after {name}")
        H.check(not [w for w in j.top_windows() if j.title_of(w) == "Error occurred"],
                f"the exception dialog stays after {name}")
        log = reports(log_path)
        with open(os.path.join(j.artefacts, f"Lexmill-{number.name}.mhf"), "w",
                  encoding="latin-1") as f:
            f.write(log)
        H.check(log.count(MESSAGE) == logged + 1,
                f"the log holds the exception {log.count(MESSAGE) - logged} times after "
                f"{name}, not once")
        left = [n for n in os.listdir(tmp) if n.startswith("mishap-")] if os.path.isdir(tmp) else []
        H.check(not left, f"left in the temporary folder after {name}: {left}")
        H.check(P.file_bytes(language) == original,
                f"the language file changed although its writing raised ({name})")


if __name__ == "__main__":
    sys.exit(H.main("lexmill_logout", journey))
