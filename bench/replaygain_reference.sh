#!/bin/sh
# Regenerates the reference gains of the loudness tests: writes the generated test signals as
# 16-bit stereo files (both channels equal), measures them with metaflac's ReplayGain analysis
# and stores one "name gain" line per signal. Needs the flac tools; the tests do not.
set -eu
cd "$(dirname "$0")/.."
cmake --build build --target bench_analysis >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/bench/bench_analysis --write-loudness-signals "$work"
out=tests/data/loudness/replaygain_reference.txt
tmp="$out.tmp"
echo "# signal  track gain in dB, from metaflac --add-replay-gain ($(metaflac --version))" > "$tmp"
for wav in "$work"/*.wav; do
  name=$(basename "$wav" .wav)
  flac -s -f -o "$work/$name.flac" "$wav"
  metaflac --add-replay-gain "$work/$name.flac"
  gain=$(metaflac --show-tag=REPLAYGAIN_TRACK_GAIN "$work/$name.flac" | sed 's/.*=//; s/ dB//')
  echo "$name $gain" >> "$tmp"
done
mv "$tmp" "$out"
cat "$out"
