"""The journeys' waits on a busy machine: a wait for a program that is kept from the processor
(it shares its core with busier programs) lasts as long as the program was kept waiting, and a
wait whose every look takes seconds looks at least three times; a wait that fails says how long
it took on the clock and how many looks it had. No X server: the program waited for writes a
file, and the looks are a file's and the clock's.

  harness_waits.py"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import harness as H

# The program's work: a second of a processor, on a core it shares with three busy programs
# (each a session of its own, as the journeys' programs are: the scheduler shares a core
# between sessions), four seconds on the clock or more, twice the wait's bound.
WORK = 1.0
BUSY = 3
BOUND = 2.0


def _on_core(core):
    os.sched_setaffinity(0, {core})


def slow_program(j, core, done):
    """The program kept from the processor: writes `done` once it has done its work."""
    script = ("import time\n"
              "t = time.process_time()\n"
              f"while time.process_time() - t < {WORK}:\n"
              "    pass\n"
              f"open({done!r}, 'w').close()\n")
    popen = subprocess.Popen([sys.executable, "-c", script], start_new_session=True,
                             preexec_fn=lambda: _on_core(core))
    process = H.Process("kept from the processor", popen, os.devnull)
    j.processes.append(process)
    return process


def main():
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        j = H._journey = H.Journey("harness_waits", os.path.join(folder, "journey"))
        core = max(os.sched_getaffinity(0))
        burners = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"],
                                    start_new_session=True, preexec_fn=lambda: _on_core(core))
                   for _ in range(BUSY)]
        try:
            done = os.path.join(folder, "done")
            slow_program(j, core, done)
            started = time.monotonic()
            try:
                H.wait_until(lambda: os.path.exists(done), "the program kept from the processor",
                             BOUND)
                print(f"the program kept from the processor was awaited: it took "
                      f"{time.monotonic() - started:.1f} s on the clock", flush=True)
            except H.JourneyFailure as e:
                failed.append(f"a wait for a program kept from the processor: {e}")
        finally:
            for b in burners:
                b.kill()
                b.wait()
            for p in j.processes:
                p.end()

        # Looks of over a second each, the third one finding what is awaited.
        looks = []

        def slow_look():
            time.sleep(1.2)
            looks.append(time.monotonic())
            return len(looks) >= 3

        try:
            H.wait_until(slow_look, "the third look", 2)
            print(f"a wait of 2 s with looks of 1.2 s looked {len(looks)} times", flush=True)
        except H.JourneyFailure as e:
            failed.append(f"a wait with slow looks: {e}")

        # A wait that fails tells its looks and its time on the clock.
        try:
            H.wait_until(lambda: time.sleep(1.2), "nothing", 2)
            failed.append("a wait for nothing did not fail")
        except H.JourneyFailure as e:
            said = str(e)
            print(f"a wait that fails says: {said}", flush=True)
            if not said.startswith("waited 2 s (") or "3 looks of" not in said:
                failed.append(f"a wait that failed with slow looks said: {said}")
        shutil.rmtree(j.runtime, ignore_errors=True)
    for f in failed:
        print(f"FAILED: {f}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
