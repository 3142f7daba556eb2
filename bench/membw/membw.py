#!/usr/bin/env python3
"""Runs MEM_BW cases under Human68k in the headless runner and sets each table
against the real X68000 PRO's (REAL_PRO10MHZ_EVEN.LOG): ratios emulated / real.

usage: membw.py --runner MIVODA_HEADLESS --testdata DIR --tools DIR [--cases 0,2,...]
                [--jobs N] [--keep DIR]

Each case runs on its own boot floppy (FLOAT2.X, then MEM_BW -mode 1 -case N) for
16,000 frames with the clock on emulated time; a case the real log lacks (the odd
ones) prints its figures alone.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROWS = ["MAIN", "G-VRAM", "T-VRAM", "SPR", "PCG", "SRAM", "CGROM", "IPLROM"]
COLUMNS = ["MAIN", "G-VRAM", "T-VRAM", "SPR", "PCG", "SRAM"]


def tables(log):
    """{case: (title lines, 8 rows of 6 figures)} of a MEM_BW log."""
    found = {}
    parts = re.split(r"testCase (\d+)/\d+", log)
    for i in range(1, len(parts), 2):
        rows = []
        for line in parts[i + 1].splitlines():
            m = re.match(r"\|\s*\S+\s+0x[0-9a-f]+~0x[0-9a-f]+\|(.*)\|\s*$", line)
            if m:
                rows.append([int(x) for x in m.group(1).split("|")])
        if len(rows) == len(ROWS):
            title = [l.strip() for l in parts[i + 1].splitlines()[1:6] if l.strip()]
            found[int(parts[i])] = (title, rows)
    return found


def run_case(args, n, work):
    d = os.path.join(work, "case%d" % n)
    os.makedirs(d, exist_ok=True)
    x68000 = os.path.join(args.testdata, "x68000")
    human = os.path.join(x68000, "human302")
    shutil.copy(os.path.join(x68000, "iplrom.dat"), d)
    image = os.path.join(d, "membw.xdf")
    builder = os.path.join(args.tools, "mkhuman.py")
    subprocess.run([sys.executable, builder, image, os.path.join(human, "bin", "format.x"),
                    os.path.join(human, "human.sys"), os.path.join(human, "command.x"),
                    os.path.join(human, "sys", "float2.x"), os.path.join(x68000, "membw", "MEM_BW.X"),
                    "--autoexec", "FLOAT2\\nMEM_BW -mode 1 -case %d -o CASE.LOG" % n], check=True)
    subprocess.run([args.runner, "--dir", d, "--fdd0", image, "--frames", "16000", "--rtc", "2024-01-01 00:00:00"],
                   check=True, capture_output=True)
    log = subprocess.run([sys.executable, builder, "--read", image, "CASE.LOG"], capture_output=True)
    return n, log.stdout.decode("latin-1")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runner", required=True)
    parser.add_argument("--testdata", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--cases", help="comma-separated case numbers (default: those of the real log)")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--keep", help="a folder to keep the runs in")
    args = parser.parse_args()

    real_log = os.path.join(args.testdata, "x68000", "membw", "REAL_PRO10MHZ_EVEN.LOG")
    if not os.path.exists(real_log):
        sys.exit("no MEM_BW data in " + args.testdata)
    real = tables(open(real_log, encoding="latin-1").read())
    cases = [int(c) for c in args.cases.split(",")] if args.cases else sorted(real)
    work = args.keep or tempfile.mkdtemp(prefix="membw-")
    off = total = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for n, log in pool.map(lambda c: run_case(args, c, work), cases):
                ours = tables(log).get(n)
                if ours is None:
                    print("case %d: MEM_BW wrote no table" % n)
                    continue
                print("case %d: %s" % (n, " / ".join(ours[0])))
                print("  %-7s" % "src\\dst" + "".join("%8s" % c for c in COLUMNS))
                for r, name in enumerate(ROWS):
                    if n in real:
                        ratios = [ours[1][r][c] / real[n][1][r][c] for c in range(len(COLUMNS))]
                        total += len(ratios)
                        off += sum(abs(x - 1) > 0.1 for x in ratios)
                        print("  %-7s" % name + "".join("%8.3f" % x for x in ratios))
                    else:
                        print("  %-7s" % name + "".join("%8d" % x for x in ours[1][r]))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if total:
        print("%d cells against the real machine, %d off by more than 10%%" % (total, off))


if __name__ == "__main__":
    main()
