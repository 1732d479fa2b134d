"""A journey stopped from outside ends whole: stopped by SIGTERM (a test runner), by SIGINT (Ctrl-C
in its terminal) or by the end of its time (the timer's SIGALRM, sent at once) while it waits
for a window, it says so and names its step, keeps its last screenshot, and leaves no program,
X server or mount behind, by itself (the watchdog need not end it); killed outright (SIGKILL) as
root, it leaves its disk mounted nowhere. Left to run out of its own time as the test runner
runs it, after a slow start (a busy machine's), it has said so and ended before the test runner's
limit, 15 s after its own counted from the start of its process, would kill it without a word.
The journey stopped: a grid window on a full disk, looked at over and over as a journey's waits
look at a window, beside programs that take seconds to end when asked, as a busy machine's do.

  harness_stops.py --build <build folder>"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

import disks as D
import harness as H

STEP = "the grid window looked at until the journey is stopped"
# The harness's grace for a stopped journey, and what ending its programs may take after it.
END_BOUND = H.STOP_GRACE + 12
# Programs that end SLOW_END seconds after they are asked to: ended one after another they would
# take longer than the grace.
SLOW_END = 3
SLOW_PROGRAMS = 3
# The journey left to run out of its time: how long its process takes to start Python (a busy
# machine's), its time, and the test runner's margin beyond it (tests/journeys/CMakeLists.txt).
SLOW_START = 8
OWN_TIME = 50
RUNNER_MARGIN = 15


def stopped_journey(j):
    """The journey that is stopped: it waits for good."""
    with D.FullDisk(j) as disk:
        program = j.start("grid", [j.built("tests/journeys/kx_journey_grid")], stdout_pipe=True)
        window = j.wait_window("Zones", H.START_BOUND, process=program)
        for n in range(SLOW_PROGRAMS):
            j.start(f"slow to end {n}", ["/bin/sh", "-c", f"trap 'sleep {SLOW_END}; exit 0' TERM; "
                                         "while :; do sleep 0.2; done"])
        disk.fill()
        j.step(STEP)

        def looked_at():
            window.shot()
            window.texts(cells=False)
            return False

        H.wait_until(looked_at, "the journey to be stopped", bound=3600, interval=0.01)


def descendants(root):
    """The processes below `root` (pid, start time), however deep."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents[int(entry)] = (int(fields[1]), fields[19])
            except OSError:
                pass
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, (ppid, started) in parents.items():
            if ppid == parent:
                found.append((pid, started))
                frontier.append(pid)
    return found


def alive(pid, started):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[19] == started and fields[0] != "Z"
    except OSError:
        return False


def runtime_of(processes):
    """The journey's private runtime folder in /tmp, as its programs were given it."""
    for pid, _ in processes:
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                for entry in f.read().split(b"\0"):
                    if entry.startswith(b"XDG_RUNTIME_DIR=/tmp/kx-journey-"):
                        return entry.split(b"=", 1)[1].decode()
        except OSError:
            pass
    return None


def command(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return "?"


def stop_once(build, folder, way):
    """Runs the journey in `folder`, stops it `way` once it waits, and returns what is wrong."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--child", "--build", build,
                              "--time-limit", "600"], cwd=folder, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             start_new_session=True)
    said = b""
    deadline = time.monotonic() + 60
    while STEP.encode() not in said:
        left = deadline - time.monotonic()
        if left <= 0 or child.poll() is not None:
            child.kill()
            return [f"the journey did not reach its step: {said.decode(errors='replace')}"]
        if select.select([child.stdout], [], [], left)[0]:
            chunk = os.read(child.stdout.fileno(), 4096)
            said += chunk
    started = descendants(child.pid)
    runtime = runtime_of(started)
    disk = os.path.join(folder, "stopped_journey", "home", "Büro Zürich")
    with open(f"/proc/{child.pid}/mounts") as f:
        mounted = f" {disk} " in f.read().replace("\\040", " ")
    time.sleep(0.5)  # well inside its looks
    if way == "SIGTERM":
        os.kill(child.pid, signal.SIGTERM)
    elif way == "time":
        os.kill(child.pid, signal.SIGALRM)  # what the journey's timer sends at its end
    elif way == "SIGINT":
        os.killpg(child.pid, signal.SIGINT)  # what Ctrl-C sends to the terminal's group
    elif way == "SIGKILL":
        os.kill(child.pid, signal.SIGKILL)
    wrong = []
    deadline = time.monotonic() + END_BOUND
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            wrong.append(f"the journey did not end within {END_BOUND:g} s")
            break
        if select.select([child.stdout], [], [], min(left, 0.2))[0]:
            chunk = os.read(child.stdout.fileno(), 65536)
            said += chunk
            if not chunk:
                child.wait()
                break
    text = said.decode(errors="replace")
    if way != "SIGKILL":
        reason = "ran out of its 600 s" if way == "time" else f"stopped from outside by {way}"
        if f"JOURNEY FAILED: stopped_journey: {reason}" not in text:
            wrong.append(f"it did not say '{reason}'")
        if "ended from outside" in text:
            wrong.append("it did not end by itself within its grace: the watchdog ended it")
        if f"at step '{STEP}'" not in text:
            wrong.append("it did not name its step")
        shot = re.search(r"last screenshot: (.+\.png)", text)
        if not shot or not os.path.exists(shot.group(1)):
            wrong.append("its last screenshot was not kept")
    # Killed outright, the harness ends nothing itself: its programs die with it, and what they
    # started may outlive it (ended here).
    left = [f"{command(pid)} ({pid})" for pid, s in started if alive(pid, s)]
    if left and way != "SIGKILL":
        wrong.append(f"left running: {', '.join(left)}")
    for pid, s in started:
        if alive(pid, s):
            os.kill(pid, signal.SIGKILL)
    if child.poll() is None:
        child.kill()
        child.wait()
    # Killed outright, the harness leaves its runtime folder: removed here.
    if runtime and os.path.exists(runtime):
        if way != "SIGKILL":
            wrong.append(f"its runtime folder {runtime} was left")
        shutil.rmtree(runtime, ignore_errors=True)
    with open("/proc/self/mounts") as f:
        if f" {disk} " in f.read().replace("\\040", " "):
            wrong.append(f"{disk} left mounted")
            subprocess.run(["umount", "-l", disk], capture_output=True)
    try:
        shutil.rmtree(folder)
    except OSError as e:
        wrong.append(f"its folder cannot be removed: {e}")
    if os.geteuid() == 0 and not mounted and os.environ.get("KX_JOURNEY_DISK") != "preload":
        wrong.append("its disk was not mounted: the stop was not tried with a mount")
    if wrong:
        print(f"--- what the journey stopped {way} said:\n{text}", flush=True)
    return wrong


def run_out(build, folder):
    """Runs the journey as the test runner does, with its time, after a slow start; returns what
    is wrong."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    started = time.monotonic()
    # The process the runner starts and times is the one that starts Python, late.
    child = subprocess.Popen(["/bin/sh", "-c", f'sleep {SLOW_START}; exec "$0" "$@"',
                              sys.executable, os.path.abspath(__file__), "--child", "--build",
                              build, "--time-limit", str(OWN_TIME)],
                             cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True)
    said = b""
    runner_limit = OWN_TIME + RUNNER_MARGIN
    wrong = []
    while True:
        left = started + runner_limit - time.monotonic()
        if left <= 0:
            wrong.append(f"it had not ended when the test runner's {runner_limit} s were up")
            break
        if select.select([child.stdout], [], [], min(left, 0.2))[0]:
            chunk = os.read(child.stdout.fileno(), 65536)
            said += chunk
            if not chunk:
                child.wait()
                break
    took = time.monotonic() - started
    text = said.decode(errors="replace")
    reason = f"ran out of its {OWN_TIME} s"
    if f"JOURNEY FAILED: stopped_journey: {reason}" not in text:
        wrong.append(f"it did not say '{reason}'")
    if "it stood " not in text:
        wrong.append("it did not say where it stood")
    shot = re.search(r"last screenshot: (.+\.png)", text)
    if not shot or not os.path.exists(shot.group(1)):
        wrong.append("its last screenshot was not kept")
    if "ended from outside" in text:
        wrong.append("it did not end by itself within its grace: the watchdog ended it")
    if child.poll() is None:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
    print(f"  ran out of its time: ended {took:.1f} s after its start (the test runner's limit "
          f"{runner_limit} s)", flush=True)
    shutil.rmtree(folder, ignore_errors=True)
    if wrong:
        print(f"--- what the journey that ran out of its time said:\n{text}", flush=True)
    return wrong


def main():
    args = sys.argv[1:]
    if args and args[0] == "--child":
        sys.argv[1:] = args[1:]
        return H.main("stopped_journey", stopped_journey)
    if len(args) != 2 or args[0] != "--build":
        print(__doc__.rsplit("\n\n", 1)[1], file=sys.stderr)
        return 2
    build = os.path.abspath(args[1])
    failed = []
    for way in ("SIGTERM", "SIGINT", "time", "SIGKILL"):
        wrong = stop_once(build, os.path.join(os.getcwd(), "harness_stops", way), way)
        print(f"stopped by {way}: {'; '.join(wrong) if wrong else 'ended whole'}", flush=True)
        if wrong:
            failed.append(way)
    wrong = run_out(build, os.path.join(os.getcwd(), "harness_stops", "run-out"))
    print(f"run out of its time: {'; '.join(wrong) if wrong else 'said so and ended in time'}",
          flush=True)
    if wrong:
        failed.append("its own time")
    if failed:
        print(f"FAILED: journeys stopped by {', '.join(failed)} did not end whole",
              file=sys.stderr)
        return 1
    shutil.rmtree(os.path.join(os.getcwd(), "harness_stops"), ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
