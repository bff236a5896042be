#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for a fixed time, several at once, and prints
# what each reached. Usage: run-fuzz.sh <build folder> <seconds each> <targets at once>
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>, only read) and keeps
# what it finds in <build>/fuzz-work/<target>/corpus; a crash, leak, hang (over 5 s on one
# input) or failed check lands in <build>/fuzz-work/<target>/artifacts and fails the run.
set -uo pipefail

build=${1:?build folder}
seconds=${2:-60}
jobs=${3:-4}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
mkdir -p "$work"

targets=$(find "$build/tests/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' ! -name fuzz_seeds | sort)
if [ -z "$targets" ]; then
  echo "run-fuzz: no fuzz targets in $build/tests/fuzz" >&2
  exit 1
fi

run_one() {
  local bin=$1 seconds=$2 work=$3 here=$4
  local name=${bin##*/fuzz_}
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # Artifacts of earlier runs are kept; this run's are the ones newer than the marker.
  touch "$dir/started"
  # The readers' standard output is closed; the targets keep their libraries quiet on
  # standard error, which carries libFuzzer's reports and the failed checks.
  # The XML readers get inputs up to 1 MB: what is slow in a parser shows on large files.
  local maxlen=()
  case $name in
    xml_helpers|preferences|language|effect_list|itunes|database|list_import) maxlen=(-max_len=1048576) ;;
  esac
  "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2560 -close_fd_mask=1 -print_final_stats=1 "${maxlen[@]}" \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$here/corpus/$name" >"$dir/log" 2>&1
  echo $? >"$dir/status"
}
export -f run_one

echo "run-fuzz: $(echo "$targets" | wc -l) targets, ${seconds} s each, ${jobs} at once"
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work" "$here"

failed=0
printf '%-14s %10s %9s %7s %7s %7s  %s\n' target runs exec/s cov ft corpus result
for bin in $targets; do
  name=${bin##*/fuzz_}
  dir="$work/$name"
  log="$dir/log"
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.*corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  found=$(find "$dir/artifacts" -type f -newer "$dir/started" -printf '%f ' | head -c 200)
  if [ "$status" != 0 ] || [ -n "$found" ]; then
    result="FAILED: $found"
    failed=1
  fi
  printf '%-14s %10s %9s %7s %7s %7s  %s\n' "$name" "${runs:--}" "${speed:--}" "${cov:--}" "${ft:--}" "${corp:--}" "$result"
done
if [ $failed != 0 ]; then
  for bin in $targets; do
    name=${bin##*/fuzz_}
    [ "$(cat "$work/$name/status" 2>/dev/null)" = 0 ] && continue
    echo "== $name ($work/$name/log)"
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written|^    #[0-9] ' "$work/$name/log" | head -20
  done
  exit 1
fi
