"""A disk that fills up while a program runs, as a user's does: a folder of the journey's home on
a small file system of its own (a tmpfs of 64 KB unless asked otherwise) where the journey may
mount one (it runs as root; in a mount namespace of its own, so that the mount goes with the
journey however it ends), else a folder whose files the programs cannot add a byte to while the
disk is full (a library preloaded into them fails writes and space claims there with ENOSPC, as
the kernel would; a flush of what was written goes through, as on a full disk).
KX_JOURNEY_DISK=preload takes the second way as root too (what a run without root meets), and
so does a disk made with `preloaded=True`, so that a run as root meets both ways.
A disk that is full only at the flush (a network or thin-provisioned disk: every byte taken, the
flush refused) is always the preloaded library's."""

import os
import subprocess

import harness as H


class FullDisk:
    """Use as a context: `with FullDisk(j) as disk:`; start the programs inside it (they get
    the preloaded library where no file system could be mounted), then `fill()` and `free()`."""

    def __init__(self, j, name="Büro Zürich", size="64k", at_flush=False, preloaded=False):
        self.j = j
        self.size = size
        self.at_flush = at_flush
        self.preloaded = preloaded
        self.path = os.path.join(j.home, name)
        os.makedirs(self.path, exist_ok=True)
        self.switch = os.path.join(j.out_dir, "flush-fails" if at_flush else "disk-is-full")
        self.filler = os.path.join(self.path, ".filler")
        self.mounted = False
        self.variables = ("KX_FLUSH_FAILS", "KX_FLUSH_FAILS_SWITCH") if at_flush else \
            ("KX_FULL_DISK", "KX_FULL_DISK_SWITCH")

    def __enter__(self):
        if os.geteuid() == 0 and os.environ.get("KX_JOURNEY_DISK") != "preload" and \
                not self.at_flush and not self.preloaded:
            done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.size},mode=0755",
                                   "kx-journey-disk", self.path], capture_output=True)
            self.mounted = done.returncode == 0
            if self.mounted:
                self.j.mounts.append(self.path)
        if not self.mounted:
            library = self.j.preload("tests/journeys/libkx_journey_faults.so")
            folder, switch = self.variables
            self.j.extra_env.update({"LD_PRELOAD": library, folder: self.path,
                                     switch: self.switch})
        kind = "full only at the flush" if self.at_flush else "full"
        way = "a tmpfs of " + self.size if self.mounted else "a preloaded library"
        print(f"  the disk that is {kind}: {way} at {self.path}", flush=True)
        return self

    def __exit__(self, *_):
        self.free()
        if self.mounted and self.path in self.j.mounts:
            subprocess.run(["umount", "-l", self.path], capture_output=True)
            self.j.mounts.remove(self.path)
        for key in self.variables:
            self.j.extra_env.pop(key, None)
        if not any(key in self.j.extra_env for key in ("KX_FULL_DISK", "KX_FLUSH_FAILS")):
            self.j.extra_env.pop("LD_PRELOAD", None)
        return False

    def file(self, name):
        return os.path.join(self.path, name)

    def fill(self):
        """From now on nothing more fits on the disk (or, at_flush, nothing more is flushed)."""
        if not self.mounted:
            open(self.switch, "w").close()
            return
        with open(self.filler, "wb", buffering=0) as f:
            for size in (65536, 4096, 1):
                try:
                    while True:
                        f.write(b"\0" * size)
                except OSError:
                    pass
        H.check(os.statvfs(self.path).f_bavail == 0, "the journey's disk did not fill up")

    def free(self):
        if os.path.exists(self.switch):
            os.remove(self.switch)
        if os.path.exists(self.filler):
            os.remove(self.filler)

    def names(self):
        """The names in the folder: a temporary file left behind shows here."""
        return sorted(n for n in os.listdir(self.path) if n != ".filler")
