#!/usr/bin/env python3
"""Compares whole-machine speed of several builds on the CPU-bound bench program.

usage: compare.py [--frames N] [--repeats R] [--cpu C] LABEL=BUILD_DIR ...

Each BUILD_DIR is a build tree with mivoda-headless and the bench program
(`ninja bench_machine_program`). The runs are interleaved (one of each build per
round) and pinned to one host CPU, so that a busy host slows all builds alike;
the report gives the median, minimum and maximum of the runner's host_seconds.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--repeats", type=int, default=15)
    parser.add_argument("--cpu", type=int, default=0, help="host CPU to pin the runs to")
    parser.add_argument("builds", nargs="+", metavar="LABEL=BUILD_DIR")
    args = parser.parse_args()

    builds = []
    for item in args.builds:
        label, sep, path = item.partition("=")
        if not sep:
            parser.error(f"{item}: expected LABEL=BUILD_DIR")
        runner = os.path.join(path, "mivoda-headless")
        program = os.path.join(path, "bench", "machine", "program")
        for need in (runner, os.path.join(program, "iplrom.dat")):
            if not os.path.exists(need):
                parser.error(f"{need} is missing (build mivoda-headless and bench_machine_program)")
        builds.append((label, runner, program))

    seconds = {label: [] for label, _, _ in builds}
    with tempfile.TemporaryDirectory() as scratch:
        dirs = {}
        for label, _, program in builds:
            d = os.path.join(scratch, label)
            os.mkdir(d)
            for name in ("iplrom.dat", "cgrom.dat"):
                shutil.copy(os.path.join(program, name), d)
            dirs[label] = d
        for _ in range(args.repeats):
            for label, runner, _ in builds:
                out = subprocess.run(
                    ["taskset", "-c", str(args.cpu), runner, "--dir", dirs[label], "--frames",
                     str(args.frames), "--clock", "0", "--stats"],
                    capture_output=True, text=True)
                m = re.search(r"host_seconds=([0-9.]+)", out.stdout + out.stderr)
                if out.returncode != 0 or not m:
                    sys.exit(f"{label}: the run failed:\n{out.stderr}")
                seconds[label].append(float(m.group(1)))
    for label, values in seconds.items():
        print(f"{label:12} median {statistics.median(values):.4f} s  min {min(values):.4f}  "
              f"max {max(values):.4f}  ({len(values)} runs of {args.frames} frames)")


if __name__ == "__main__":
    main()
