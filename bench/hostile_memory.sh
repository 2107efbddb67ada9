#!/usr/bin/env bash
# Peak memory (/usr/bin/time %M) on hostile inputs, which must stay far
# below 64 MB whatever they claim or hold, at every thread count: WAV files
# whose chunks hold or claim gigabytes around a few samples (sparse files),
# a stream whose WAV block claims a forged length, and the library's
# zevo_decode_memory on 64 KiB of records behind a header announcing
# 2^32 - 1 samples, with and without a limit.
# Usage: bench/hostile_memory.sh [build dir] [thread counts...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
threads=("$@")
((${#threads[@]})) || threads=(1 4 0)
zevo=$(realpath "$build/zevo")
command -v /usr/bin/time >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Iinclude bench/decode_memory.c "$build/src/capi/libzevo_decoder.a" -lstdc++ -lm -lpthread \
  -o "$work/decode_memory"

# RIFF, WAVE, a 16-bit stereo fmt chunk, then what follows ($1, printf format).
wav() { printf 'RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0'"$1"; }
samples() { head -c 1000 /dev/urandom; }
{ wav 'data\xe8\x03\0\0'; samples; } >"$work/sparse-1g.wav"
cp "$work/sparse-1g.wav" "$work/sparse-9g.wav"
truncate -s 1G "$work/sparse-1g.wav"
truncate -s 9G "$work/sparse-9g.wav"
{ wav 'JUNK\xf0\xff\xff\xff'; } >"$work/junk.wav"
truncate -s 1G "$work/junk.wav"
{ wav 'bext\0\0\0\x20'; } >"$work/long-header.wav"  # 512 MiB of zeros before the data
truncate -s $((44 - 8 + 8 + (1 << 29))) "$work/long-header.wav"
{ printf 'data\xe8\x03\0\0'; samples; } >>"$work/long-header.wav"
# A small stream, 512 MiB of nothing, and a trailer claiming a block of all of it.
head -c 100000 tests/data/excerpts/moh-8k-mono.raw >"$work/small.raw"
"$zevo" "$work/small.raw" "$work/forged.zev" >/dev/null
truncate -s $((1 << 29)) "$work/forged.zev"
printf '\x1f\xff\xff\xf0ZVWC' >>"$work/forged.zev"
# 64 KiB of zero records (4096 samples each), the header raised to 2^32 - 1 samples.
truncate -s 512M "$work/zeros.raw"
"$zevo" -b 4096 -a 1 "$work/zeros.raw" "$work/zeros.zev" >/dev/null
rm "$work/zeros.raw"
printf '\xff\xff\xff\xff' | dd of="$work/zeros.zev" bs=1 seek=2 conv=notrunc status=none

# One line: the case, peak memory, seconds, and the last line it said.
measure() {
  local name=$1 kb seconds
  shift
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" >"$work/said" 2>&1 || true
  read -r kb seconds < <(tail -1 "$work/time")  # after "Command exited with non-zero status"
  printf '%-42s %7.1f MB %6.2f s  %s\n' "$name" "$(bc -l <<<"$kb / 1024")" "$seconds" \
    "$(tr '\r' '\n' <"$work/said" | grep -v '^$' | tail -1 | cut -c1-80)"
}
# Says so when a round trip did not give the file back.
same() { cmp -s "$1" "$2" || echo "  $(basename "$2") differs from $(basename "$1")"; }
command -v bc >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bc >/dev/null; }

for t in "${threads[@]}"; do
  echo "-T $t"
  measure "-w 1 GiB sparse, 1000 bytes of samples" "$zevo" -T "$t" -w "$work/sparse-1g.wav" "$work/sparse-1g.zev"
  measure "-x of it (a 1 GiB block)" "$zevo" -T "$t" -x "$work/sparse-1g.zev" "$work/sparse-1g.out"
  same "$work/sparse-1g.wav" "$work/sparse-1g.out"
  measure "-w of it from a pipe (spooled)" sh -c "cat '$work/sparse-1g.wav' | '$zevo' -T $t -w - '$work/piped.zev'"
  measure "-w 9 GiB sparse (refused)" "$zevo" -T "$t" -w "$work/sparse-9g.wav" "$work/sparse-9g.zev"
  measure "-w JUNK claiming 4 GiB in a 1 GiB file" "$zevo" -T "$t" -w "$work/junk.wav" "$work/junk.zev"
  measure "-x of it" "$zevo" -T "$t" -x "$work/junk.zev" "$work/junk.out"
  same "$work/junk.wav" "$work/junk.out"
  measure "-w 512 MiB header before the samples" "$zevo" -T "$t" -w "$work/long-header.wav" "$work/long.zev"
  measure "-x of it" "$zevo" -T "$t" -x "$work/long.zev" "$work/long.out"
  same "$work/long-header.wav" "$work/long.out"
  measure "-x forged block length (refused)" "$zevo" -T "$t" -x "$work/forged.zev" "$work/forged.out"
  rm -f "$work"/*.out "$work"/*-1g.zev "$work/piped.zev" "$work/long.zev" "$work/junk.zev"
done
echo "library"
measure "zevo_decode_memory: 2^32-1 announced" "$work/decode_memory" "$work/zeros.zev"
measure "zevo_decode_memory_limited, 16 MiB" "$work/decode_memory" "$work/zeros.zev" $((16 << 20))
