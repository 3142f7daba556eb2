#!/bin/sh
# run.sh HEADLESS PROGRAM.x SHARED WORKDIR FRAMES
# Boots Human68k with PROGRAM.x run from AUTOEXEC.BAT, at 10 MHz and 44,100 Hz,
# once recording the sound and once not, and prints each run's stats line and its
# speed as a multiple of real time (emulated seconds are the 10 MHz cycles run).
headless=$1 program=$2 shared=$3 work=$4 frames=$5
data=$shared/testdata/x68000
if [ ! -f "$data/iplrom.dat" ] || [ ! -f "$shared/tools/mkhuman.py" ]; then
    echo "bench_sound: no $data (the ROMs and Human68k); nothing measured"
    exit 0
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
cp "$data/iplrom.dat" "$work/" || exit 1
printf '[Tobrane]\nSampleRate=44100\n' > "$work/tobrane.ini"
python3 "$shared/tools/mkhuman.py" "$work/boot.xdf" "$data/human302/bin/format.x" \
    "$data/human302/human.sys" "$data/human302/command.x" "$program" \
    --autoexec 'X_ADPCM_FM' > /dev/null || exit 1
# The first start builds the character ROM; it is kept for the measured runs.
"$headless" --dir "$work" --frames 1 > /dev/null 2>&1
measure() {
    line=$("$headless" --dir "$work" --fdd0 "$work/boot.xdf" --frames "$frames" --clock 0 --stats "$@" | tail -n 1)
    echo "$line"
    echo "$line" | awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "  %.1f s emulated in %.2f s: %.1f x real time\n", v["cycles"] / 1e7, v["host_seconds"],
               v["cycles"] / 1e7 / v["host_seconds"] }'
}
echo "recording at 44,100 Hz:"
measure --audio-out "$work/out.wav" || exit 1
echo "nothing recorded:"
measure || exit 1
