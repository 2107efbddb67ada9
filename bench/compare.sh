#!/usr/bin/env bash
# Compresses and extracts the shared corpus with zevo (default and -e), with
# flac -8 and with wavpack -hh (their strongest usual settings), and prints
# per file: compressed size in percent of the raw size,
# encode and decode speed in multiples of real time, and peak memory. zevo
# runs with the given thread count (-T; default 1, single-threaded like flac).
# Usage: bench/compare.sh [path to zevo] [runs] [threads]
set -euo pipefail
cd "$(dirname "$0")/.."
zevo=${1:-build/zevo}
runs=${2:-3}
threads=${3:-1}
corpus=../shared/corpus
if ! compgen -G "$corpus/*.raw" >/dev/null; then
  echo "compare.sh: skipped: needs $corpus (the full corpus beside the project, not part of a clone), which is not there" >&2
  exit 0
fi

for tool in flac wavpack /usr/bin/time bc; do
  if ! command -v "$tool" >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq flac wavpack time bc >/dev/null
    break
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of $runs runs, and the peak resident memory of the last.
measure() {
  local best=""
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r t mem <"$work/time"
    if [[ -z $best ]] || (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  echo "$best $mem"
}

printf '%-26s %-6s %8s %10s %10s %9s %9s\n' file codec size% enc-x dec-x enc-MB dec-MB
for original in "$corpus"/*.raw; do
  name=$(basename "$original" .raw)
  # Repeated to about a minute of audio, so that timings are well above the clock's resolution.
  raw=$work/$name.raw
  : >"$raw"
  for _ in $(seq 12); do cat "$original" >>"$raw"; done
  rate=$(echo "$name" | sed -E 's/.*-([0-9]+)k-.*/\1/')
  rate=$((rate == 44 ? 44100 : rate * 1000))
  channels=1
  [[ $name == *stereo* ]] && channels=2
  bytes=$(stat -c %s "$raw")
  seconds=$(echo "$bytes / (2 * $channels * $rate)" | bc -l)
  zopts=()
  ((channels == 2)) && zopts=(-c 2 -j)

  # The default encoder, then -e (the same format, searched).
  for extra in "" -e; do
    read -r et em < <(measure "$zevo" -T "$threads" $extra "${zopts[@]}" "$raw" "$work/z.zev")
    read -r dt dm < <(measure "$zevo" -T "$threads" -x "$work/z.zev" "$work/z.out")
    cmp -s "$raw" "$work/z.out" || { echo "zevo $extra did not restore $name"; exit 1; }
    zsize=$(stat -c %s "$work/z.zev")
    printf '%-26s %-6s %8.2f %10.1f %10.1f %9.1f %9.1f\n' "$name" "zevo${extra:+ $extra} -T$threads" \
      "$(echo "100 * $zsize / $bytes" | bc -l)" \
      "$(echo "$seconds / ($et + 0.0005)" | bc -l)" "$(echo "$seconds / ($dt + 0.0005)" | bc -l)" \
      "$(echo "$em / 1024" | bc -l)" "$(echo "$dm / 1024" | bc -l)"
  done

  fopts=(--force-raw-format --endian=little --sign=signed --bps=16 --channels="$channels" --sample-rate="$rate")
  read -r et em < <(measure flac -8 -s -f "${fopts[@]}" -o "$work/f.flac" "$raw")
  read -r dt dm < <(measure flac -d -s -f --force-raw-format --endian=little --sign=signed -o "$work/f.out" "$work/f.flac")
  fsize=$(stat -c %s "$work/f.flac")
  printf '%-26s %-6s %8.2f %10.1f %10.1f %9.1f %9.1f\n' "$name" flac-8 "$(echo "100 * $fsize / $bytes" | bc -l)" \
    "$(echo "$seconds / ($et + 0.0005)" | bc -l)" "$(echo "$seconds / ($dt + 0.0005)" | bc -l)" \
    "$(echo "$em / 1024" | bc -l)" "$(echo "$dm / 1024" | bc -l)"

  read -r et em < <(measure wavpack -hh -q -y --raw-pcm="$rate,16,$channels" "$raw" -o "$work/w.wv")
  read -r dt dm < <(measure wvunpack -q -y --raw "$work/w.wv" -o "$work/w.out")
  cmp -s "$raw" "$work/w.out" || { echo "wavpack did not restore $name"; exit 1; }
  wsize=$(stat -c %s "$work/w.wv")
  printf '%-26s %-6s %8.2f %10.1f %10.1f %9.1f %9.1f\n' "$name" wavpack-hh "$(echo "100 * $wsize / $bytes" | bc -l)" \
    "$(echo "$seconds / ($et + 0.0005)" | bc -l)" "$(echo "$seconds / ($dt + 0.0005)" | bc -l)" \
    "$(echo "$em / 1024" | bc -l)" "$(echo "$dm / 1024" | bc -l)"
done
