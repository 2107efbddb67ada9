#!/usr/bin/env bash
# Rebuilds the seed corpora in tests/fuzz/corpus/ from excerpts of the full
# corpus (../shared beside the project) and of the conformance vectors,
# compressed with the program. Usage: make_seeds.sh path/to/zevo
set -euo pipefail
zevo=${1:?usage: make_seeds.sh path/to/zevo}
here="$(cd "$(dirname "$0")" && pwd)"
shared="$(cd "$here/../../.." && pwd)/shared"
vectors="$here/../data/vectors"
out="$here/corpus"
for f in moh-8k-mono drums-44k-stereo orchestra-44k-stereo; do
  if [[ ! -r $shared/corpus/$f.raw ]]; then
    echo "make_seeds.sh: skipped, the seeds are unchanged: needs $shared/corpus/$f.raw" \
      "(the full corpus beside the project, not part of a clone), which is not there" >&2
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/extract" "$out/round_trip" "$out/entropy"

# excerpt NAME FILE OFFSET BYTES
excerpt() { dd if="$2" of="$work/$1.raw" bs=1 skip="$3" count="$4" status=none; }
excerpt moh "$shared/corpus/moh-8k-mono.raw" 40000 6000
excerpt drums "$shared/corpus/drums-44k-stereo.raw" 400000 6000
excerpt orch "$shared/corpus/orchestra-44k-stereo.raw" 800000 6000
head -c 3000 "$vectors/click.raw" >"$work/click.raw"
head -c 3000 "$vectors/8bit.raw" >"$work/eight.raw"
head -c 2000 "$vectors/noise.raw" >"$work/noise.raw"
head -c 2001 "$vectors/moh-odd.raw" >"$work/odd.raw"
head -c 3000 "$work/moh.raw" >"$work/moh3k.raw"

# name|input|options: each stream is an extraction seed.
cases="moh-a1-b128|moh|-a 1 -b 128
moh-a2-b512|moh|-a 2 -b 512
moh-b1024|moh|-b 1024
moh-s|moh3k|-s
moh-u17|odd|-u 17
drums-c2j|drums|-c 2 -j -b 512
drums-c2|drums|-c 2 -a 1 -b 256
orch-c2j|orch|-c 2 -j -a 1 -b 128
orch-m2|orch|-c 2 -m 2 -b 512
click|click|-a 1 -b 256
noise|noise|-a 1 -b 128
eight|eight|-q 1 -a 1 -b 128
eight-c2j|eight|-q 1 -c 2 -j -b 512"
while IFS='|' read -r name input options; do
  # shellcheck disable=SC2086
  "$zevo" $options "$work/$input.raw" "$out/extract/$name.zev" >/dev/null
done <<<"$cases"
cp "$vectors/click-b512.zev" "$vectors/silence-dc-a1-b128.zev" "$out/extract/"
chmod u+w "$out/extract/"*

# Round trip: three option bytes (see round_trip_fuzz.cpp), then PCM.
rt() { { printf "$2"; head -c "$4" "$work/$3.raw"; } >"$out/round_trip/$1"; }
rt mono-a1-b128 '\x00\x01\x00' moh 2000
rt mono-a3 '\x00\x03\x02' moh 3000
rt mono-swap '\x00\x0b\x00' moh 1500
rt mono-saved '\x00\x51\x01' odd 1001
rt stereo-a2 '\x01\x02\x02' drums 3000
rt joint-a1 '\x02\x01\x00' orch 3000
rt joint-a3 '\x02\x03\x02' drums 4000
rt first-channel '\x03\x01\x01' orch 2000
rt second-channel '\x04\x01\x01' drums 2000
rt eight '\x00\x05\x00' eight 2000
rt eight-joint '\x02\x07\x02' eight 3000
rt noise '\x00\x01\x00' noise 2000

# Entropy: a payload (selector 2, logm - 7) cut from the first record of a
# mono stream with no saved bytes (type byte at 6, payload from 7).
for name in moh-a1-b128 click noise eight; do
  stream="$out/extract/$name.zev"
  type=$(od -An -tu1 -j6 -N1 "$stream" | tr -d ' ')
  if ((type >= 128)); then
    logm=$((type - 121))
    { printf "\\x02\\x$(printf %02x $((logm - 7)))"; tail -c +8 "$stream" | head -c 1500; } >"$out/entropy/payload-$name"
    # The same bytes for the band reader and the arithmetic decoder.
    { printf '\x00\x04\x0f'; tail -c +8 "$stream" | head -c 600; } >"$out/entropy/bands-$name"
    { printf '\x01\x0b\x01'; tail -c +9 "$stream" | head -c 600; } >"$out/entropy/ac-$name"
  fi
done
ls -l "$out"/*/ | awk '$5 > 4096 {print "large seed:", $0}'
