#!/bin/sh
# Our whole-track analysis (tempo, beats, loudness) against `aubio tempo` (aubio-tools) and
# `bpm` (bpm-tools) on the generated corpus: tempo answers against the truth and CPU seconds
# per track (each tool's whole process; ours decodes through the application's decoder, which
# `bench_tempo FILE` shows apart), all in one run on the same files.
#
#   bench/tempo_compare.sh [BUILD_DIR] [SECONDS]     defaults: build, 300 (5-minute tracks)
#
# bpm-tools reads raw float samples, so each file is converted once beforehand and only the
# analysis is timed. Tools that are not installed are left out of the table.
set -eu
build=${1:-build}
seconds=${2:-300}
bench="$build/bench/bench_tempo"
[ -x "$bench" ] || { echo "build $bench first (make build)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --write-corpus "$dir" "$seconds"

have() { command -v "$1" >/dev/null 2>&1; }
# CPU seconds (user + system) of one command; its standard output goes to $dir/out.
cpu() {
  /usr/bin/env time -f "%U %S" -o "$dir/time" "$@" >"$dir/out" 2>/dev/null || true
  awk '{ printf "%.2f", $1 + $2 }' "$dir/time"
}

printf "%-28s %8s | %9s %6s | %9s %6s | %9s %6s | %9s %6s\n" track truth current cpu older cpu aubio cpu bpm-tools cpu
while read -r name played expected; do
  file="$dir/$name"
  t1=$(cpu "$bench" --detector current "$file"); a1=$(sed -n 's/.*current \([0-9.]*\) BPM.*/\1/p' "$dir/out")
  t2=$(cpu "$bench" --detector older "$file"); a2=$(sed -n 's/.*older \([0-9.]*\) BPM.*/\1/p' "$dir/out")
  t3=-; a3=-
  if have aubio; then
    t3=$(cpu aubio tempo "$file"); a3=$(sed -n 's/^\([0-9.]*\) bpm.*/\1/p' "$dir/out" | tail -1)
  fi
  t4=-; a4=-
  if have bpm && have sox; then
    sox "$file" -t raw -r 44100 -e float -b 32 -c 1 "$dir/raw.f32"
    t4=$(cpu sh -c "bpm -m 76 -x 150 -f %0.3f < '$dir/raw.f32'"); a4=$(tail -1 "$dir/out")
  fi
  printf "%-28s %8s | %9s %6s | %9s %6s | %9s %6s | %9s %6s\n" "$name" "$expected" "$a1" "$t1" "$a2" "$t2" "$a3" "$t3" "$a4" "$t4"
done <"$dir/truth.txt"
echo "(truth: the tempo expected in 76..150 BPM; for 174 BPM played that is 87)"
