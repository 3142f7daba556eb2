#!/usr/bin/env python3
"""Times the whole headless run to the Human68k prompt from the system floppy.

usage: startup.py [--frames N] [--rounds R] [--cpu C] TESTDATA LABEL=RUNNER ...

TESTDATA is the folder with iplrom.dat and human302.xdf; each RUNNER is a
mivoda-headless (or a build directory holding one). Each build gets a program
directory of its own, started once beforehand so that it holds the CG ROM the
first start builds. The runs are interleaved, one of each build per round, and
pinned to one host CPU, so that a busy host slows all builds alike. For each build
the report gives the median wall time of the whole process and its parts:
  process  the program loaded and ended with nothing to do (--version)
  startup  start-up and shutdown around no frames (--frames 0), less the process
  frames   the frames, as the runner's own count of their host time (--stats)
  rest     the whole run less the three above (what the frames leave behind:
           more SRAM and pages to write back and free at the end)
and, with two builds or more, each build's whole run over the first's.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def runner_path(text):
    return os.path.join(text, "mivoda-headless") if os.path.isdir(text) else text


def timed(command):
    begin = time.perf_counter()
    out = subprocess.run(command, capture_output=True, text=True)
    seconds = time.perf_counter() - begin
    if out.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({out.returncode}):\n{out.stderr}")
    return seconds, out.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=1100)
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--cpu", type=int, default=0, help="host CPU to pin the runs to")
    parser.add_argument("testdata")
    parser.add_argument("builds", nargs="+", metavar="LABEL=RUNNER")
    args = parser.parse_args()

    ipl = os.path.join(args.testdata, "iplrom.dat")
    floppy = os.path.join(args.testdata, "human302.xdf")
    for need in (ipl, floppy):
        if not os.path.exists(need):
            parser.error(f"{need} is missing")
    builds = []
    for item in args.builds:
        label, sep, path = item.partition("=")
        if not sep:
            parser.error(f"{item}: expected LABEL=RUNNER")
        runner = runner_path(path)
        if not os.access(runner, os.X_OK):
            parser.error(f"{runner} is not a program")
        builds.append((label, runner))

    pin = ["taskset", "-c", str(args.cpu)] if shutil.which("taskset") else []
    parts = ("whole", "process", "startup", "frames")
    times = {label: {p: [] for p in parts} for label, _ in builds}
    with tempfile.TemporaryDirectory() as scratch:
        commands = {}
        for label, runner in builds:
            d = os.path.join(scratch, label)
            os.mkdir(d)
            shutil.copy(ipl, d)
            # A copy of the floppy, so that no run writes to the one given.
            disk = os.path.join(d, "human302.xdf")
            shutil.copy(floppy, disk)
            base = pin + [runner, "--dir", d, "--fdd0", disk]
            timed(base + ["--frames", "1"])  # builds the CG ROM and writes the settings
            commands[label] = {
                "whole": base + ["--frames", str(args.frames), "--stats"],
                "process": pin + [runner, "--version"],
                "startup": base + ["--frames", "0"],
            }
        for _ in range(args.rounds):
            for label, _ in builds:
                c = commands[label]
                seconds, out = timed(c["whole"])
                m = re.search(r"host_seconds=([0-9.]+)", out)
                if not m:
                    sys.exit(f"{label}: no stats line in:\n{out}")
                times[label]["whole"].append(seconds)
                times[label]["frames"].append(float(m.group(1)))
                times[label]["process"].append(timed(c["process"])[0])
                times[label]["startup"].append(timed(c["startup"])[0])

    first = None
    print(f"{args.rounds} rounds of {args.frames} frames, medians in ms")
    print(f"{'build':12} {'whole':>8} {'process':>8} {'startup':>8} {'frames':>8} {'rest':>8}  ratio")
    for label, _ in builds:
        med = {p: statistics.median(v) * 1000 for p, v in times[label].items()}
        startup = med["startup"] - med["process"]
        rest = med["whole"] - med["process"] - startup - med["frames"]
        first = first or med["whole"]
        print(f"{label:12} {med['whole']:8.1f} {med['process']:8.1f} {startup:8.1f} {med['frames']:8.1f} "
              f"{rest:8.1f}  {med['whole'] / first:.2f}")


if __name__ == "__main__":
    main()
