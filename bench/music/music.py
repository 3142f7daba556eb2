#!/usr/bin/env python3
"""Whole-machine speed while music plays, against MAME's on the same floppy.

usage: music.py --headless RUNNER --program X_MUSIC.X --shared SHARED --work DIR
                [--seconds S] [--rounds R] [--also LABEL=RUNNER ...]
                [--mame PATH | --no-mame]

Builds a Human68k floppy that runs the program from AUTOEXEC.BAT, then runs the
headless runner unthrottled at 10 MHz for S emulated seconds with the sound
recorded (--audio-out, so every frame is synthesised as on the desktop) at the
sample rate tobrane.ini has by default. Each build runs R times, interleaved
round by round; the median counts. MAME (run as a program only) boots the same
floppy unthrottled for the same emulated time and reports its average speed.
Prints each speed as a multiple of real time and the ratio to MAME's.
"""
import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import wave

CLOCK_HZ = 10_000_000        # --clock 0: emulated seconds are these cycles
FRAMES_PER_SECOND = 55.46    # the 31 kHz frame rate Human68k sets
QUIET_RMS = 100.0            # below this the recording counts as silence


def fail(message):
    sys.exit(f"bench_music: {message}")


def prepare(args, work):
    data = os.path.join(args.shared, "testdata", "x68000")
    mkhuman = os.path.join(args.shared, "tools", "mkhuman.py")
    if not os.path.isfile(os.path.join(data, "iplrom.dat")) or not os.path.isfile(mkhuman):
        print(f"bench_music: no {data} (the ROMs and Human68k); nothing measured")
        sys.exit(0)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(os.path.join(data, "iplrom.dat"), work)
    human = os.path.join(data, "human302")
    floppy = os.path.join(work, "boot.xdf")
    name = os.path.splitext(os.path.basename(args.program))[0].upper()
    subprocess.run([sys.executable, mkhuman, floppy, os.path.join(human, "bin", "format.x"),
                    os.path.join(human, "human.sys"), os.path.join(human, "command.x"), args.program,
                    "--autoexec", name], check=True, stdout=subprocess.DEVNULL)
    # The first start writes tobrane.ini with its defaults and builds the CG ROM.
    subprocess.run([args.headless, "--dir", work, "--frames", "1"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return floppy


def loudness(path, seconds):
    """RMS of the recording's last `seconds`."""
    with wave.open(path) as w:
        rate, channels, total = w.getframerate(), w.getnchannels(), w.getnframes()
        n = min(total, int(rate * seconds))
        w.setpos(total - n)
        samples = struct.unpack(f"<{n * channels}h", w.readframes(n))
    return (sum(s * s for s in samples) / max(1, len(samples))) ** 0.5


def run_ours(runner, work, floppy, frames):
    wav = os.path.join(work, "out.wav")
    out = subprocess.run([runner, "--dir", work, "--fdd0", floppy, "--frames", str(frames), "--clock", "0",
                          "--stats", "--audio-out", wav], capture_output=True, text=True)
    stats = dict(kv.split("=", 1) for kv in out.stdout.strip().splitlines()[-1].split() if "=" in kv) \
        if out.stdout.strip() else {}
    if out.returncode != 0 or "cycles" not in stats or "host_seconds" not in stats:
        fail(f"{runner} failed:\n{out.stderr}")
    if loudness(wav, 10) < QUIET_RMS:
        fail(f"{runner}: the recording's last seconds are silent: the music did not play")
    emulated = int(stats["cycles"]) / CLOCK_HZ
    return emulated, float(stats["host_seconds"])


def run_mame(mame, work, floppy, seconds):
    """MAME's average speed (a multiple of real time), or None with the reason."""
    base = os.path.join(work, "mame")
    roms = os.path.join(base, "roms", "x68000")
    os.makedirs(roms, exist_ok=True)
    shutil.copy(os.path.join(work, "iplrom.dat"), roms)
    cgrom = os.path.join(work, "cgrom.dat")
    if not os.path.isfile(cgrom):
        cgrom = os.path.join(work, "cgrom.tmp")  # the one the runner built
    shutil.copy(cgrom, os.path.join(roms, "cgrom.dat"))
    env = dict(os.environ)
    runtime = os.path.join(base, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.setdefault("XDG_RUNTIME_DIR", runtime)
    command = [mame, "x68000", "-bios", "ipl10", "-rompath", os.path.join(base, "roms"), "-flop1", floppy,
               "-nothrottle", "-seconds_to_run", str(seconds), "-video", "none", "-sound", "none",
               "-skip_gameinfo", "-noreadconfig", "-nonvram_save",
               "-cfg_directory", os.path.join(base, "cfg"), "-nvram_directory", os.path.join(base, "nvram"),
               "-snapshot_directory", os.path.join(base, "snap"), "-diff_directory", os.path.join(base, "diff")]
    out = subprocess.run(command, cwd=base, capture_output=True, text=True, env=env)
    m = re.search(r"Average speed:\s*([0-9.]+)%", out.stdout + out.stderr)
    if not m:
        return None, f"MAME gave no average speed (exit {out.returncode}):\n{(out.stdout + out.stderr)[-2000:]}"
    return float(m.group(1)) / 100.0, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--headless", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--shared", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=int, default=120, help="emulated seconds a run")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=RUNNER",
                        help="another build of the runner, measured in the same rounds")
    parser.add_argument("--mame", default=shutil.which("mame") or "/usr/games/mame")
    parser.add_argument("--no-mame", action="store_true")
    args = parser.parse_args()
    if args.seconds < 20 or args.rounds < 1:
        parser.error("--seconds must be at least 20 (Human68k boots first) and --rounds at least 1")

    runners = [("mivoda", args.headless)]
    for item in args.also:
        label, sep, path = item.partition("=")
        if not sep or not os.path.isfile(path):
            parser.error(f"--also {item}: expected LABEL=RUNNER with an existing runner")
        runners.append((label, path))

    work = os.path.abspath(args.work)
    floppy = prepare(args, work)
    frames = round(args.seconds * FRAMES_PER_SECOND)
    speeds = {label: [] for label, _ in runners}
    emulated = 0.0
    for _ in range(args.rounds):
        for label, runner in runners:
            emulated, host = run_ours(runner, work, floppy, frames)
            speeds[label].append(emulated / host)

    print(f"music on all eight FM channels, {emulated:.1f} s emulated, median of {args.rounds}:")
    for label, values in speeds.items():
        print(f"  {label:12} {statistics.median(values):8.1f} x real time "
              f"(min {min(values):.1f}, max {max(values):.1f})")

    if args.no_mame:
        return
    if not args.mame or not os.path.isfile(args.mame):
        print("  MAME: not installed; no reference measured")
        return
    mame_speed, why = run_mame(args.mame, work, floppy, args.seconds)
    if mame_speed is None:
        print(f"  MAME: {why}")
        return
    print(f"  {'MAME':12} {mame_speed:8.2f} x real time ({args.seconds} s emulated)")
    for label, values in speeds.items():
        print(f"  {label} / MAME: {statistics.median(values) / mame_speed:.1f}")


if __name__ == "__main__":
    main()
