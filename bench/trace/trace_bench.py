#!/usr/bin/env python3
"""Times the headless runner's --trace over one second of emulated time.

usage: trace_bench.py RUNNER PROGRAM_DIR [--frames N]

PROGRAM_DIR holds the machine bench's IPL image (bench/machine). The trace goes to
a temporary file, which is counted and removed. Each case is run three times; the
fastest run is reported.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def run(runner, program, frames, trace, extra):
    start = time.perf_counter()
    out = subprocess.run([runner, "--dir", program, "--frames", str(frames), "--clock", "0", "--stats",
                          "--trace", trace] + extra, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if out.returncode != 0:
        sys.exit(f"the run failed ({out.returncode}):\n{out.stderr}")
    cycles = int(re.search(r"cycles=(\d+)", out.stdout).group(1))
    return seconds, cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runner")
    parser.add_argument("program")
    parser.add_argument("--frames", type=int, default=56, help="56 frames: one second at 10 MHz")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        # The runner saves its SRAM and settings in its directory: a copy of its own.
        program = os.path.join(scratch, "program")
        shutil.copytree(args.program, program)
        trace = os.path.join(scratch, "trace.txt")
        for label, extra in (("instructions", []), ("with every bus access", ["--trace-bus", "all"])):
            best = None
            for _ in range(3):
                seconds, cycles = run(args.runner, program, args.frames, trace, extra)
                best = seconds if best is None else min(best, seconds)
            instructions = lines = 0
            with open(trace, "rb") as f:
                for line in f:
                    lines += 1
                    if not line.startswith(b" ") and b"<interrupt" not in line:
                        instructions += 1
            size = os.path.getsize(trace)
            per_25m = best * 2.5e6 / instructions if instructions else 0.0
            print(f"{label}: frames={args.frames} cycles={cycles} instructions={instructions} lines={lines} "
                  f"bytes={size} host_seconds={best:.3f} seconds_for_2.5M_instructions={per_25m:.3f}")


if __name__ == "__main__":
    main()
