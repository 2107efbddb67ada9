#!/usr/bin/env bash
# Streams must be the same bytes from every compiler, optimisation level,
# CPU and copy of the hot loops (common/cpu.h), because the decoder repeats
# the encoder's doubles bit for bit. This builds zevo in several
# configurations, runs the reference build with each lower processor level's
# copies forced (ZEVO_CPU), compresses the corpus and synthetic signals in
# every channel mode with each, and requires
#   - every stream to equal the reference build's (GCC -O2) byte for byte,
#   - every build to extract every build's streams to the exact input,
#   - the same bits of every transform, quantisation and reconstruction
#     double (tests/portability/probe.cpp; streams show a last-bit difference
#     only when it happens to move a rounding),
#   - the floating-point flags on every compile command, and no fused
#     multiply-add or x87 arithmetic in the project's object code.
# Usage: tests/portability/run.sh [--quick]
#   --quick  fewer modes, corpus excerpts only (the CI subset)
# The corpus is ../shared/corpus beside the project; without it (a clone
# alone) the excerpts in tests/data stand in and the whole files are skipped.
# Exits non-zero on any difference. Installs missing Debian packages (root).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
here=$root/tests/portability
corpus=$root/../shared/corpus
work=$root/build-port-work
jobs=$(nproc)
quick=0
[[ ${1:-} == --quick ]] && quick=1
start=$SECONDS
# The reference runs the copies of the highest level this processor has.
unset ZEVO_CPU

# --- Packages ---------------------------------------------------------------
packages=(cmake g++ make clang g++-aarch64-linux-gnu qemu-user-static g++-i686-linux-gnu)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# --- Configurations ---------------------------------------------------------
# name | compiler or toolchain file | optimisation flags | runner | inputs
# "=NAME" runs the binary of configuration NAME: "portable-nofma" runs the
# reference with the portable copies of its loops and the C library's FMA
# and AVX code paths switched off (the configurations "cpu-LEVEL" of the
# levels between it and the processor's are added below). "full" inputs add
# the whole corpus files.
configs=(
  "gcc-O2|g++|-O2||full"
  "gcc-O0|g++|-O0||full"
  "gcc-O3-native|g++|-O3 -march=native||full"
  "clang-O2|clang++|-O2||full"
  "aarch64|aarch64-linux-gnu.cmake|-O2|qemu-aarch64-static|short"
  "i686|i686-linux-gnu.cmake|-O2||full"
  "portable-nofma|=gcc-O2||env ZEVO_CPU=portable GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX|full"
)
reference=gcc-O2

# id | compression options | extraction options | expected output (input or channel N)
modes=(
  "mono|||input"
  "c2|-c 2||input"
  "joint|-c 2 -j||input"
  "m1|-c 2 -m 1||1"
  "m2|-c 2 -m 2||2"
  "q1|-q 1||input"
  "q1-joint|-q 1 -c 2 -j||input"
  "a1-b128|-a 1 -b 128||input"
  "a1-b256-c2|-a 1 -b 256 -c 2||input"
  "a1-b4096-joint|-a 1 -b 4096 -c 2 -j||input"
  "a2-b512|-a 2 -b 512||input"
  "a2-b1024-joint|-a 2 -b 1024 -c 2 -j||input"
  "a3-b512-joint|-b 512 -c 2 -j||input"
  "a3-b4096-joint|-b 4096 -c 2 -j||input"
  "swapped-joint|-s -c 2 -j|-s|input"
  "e-mono|-e||input"
  "e-joint|-e -c 2 -j||input"
  "e-a1-b512-joint|-e -a 1 -b 512 -c 2 -j||input"
)
if ((quick)); then
  modes=("${modes[0]}" "${modes[2]}" "${modes[4]}" "${modes[5]}" "${modes[7]}" "${modes[11]}" "${modes[14]}" "${modes[16]}")
fi

field() {
  local IFS='|' a
  read -r -a a <<<"$1"
  printf '%s\n' "${a[$2 - 1]-}"
}

# --- Builds -----------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work/inputs/short" "$work/inputs/full" "$work/expected" "$work/probe" "$work/tree"
# Every configuration builds the same snapshot of the sources.
sources=(CMakeLists.txt cmake include src programs examples docs)
cp -r "${sources[@]}" "$work/tree/"
revision="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
[[ -z $(git status --porcelain -- "${sources[@]}" 2>/dev/null) ]] || revision+=" with uncommitted changes"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

project_libs() {  # the project's own archives, not the C library
  local b=$1
  echo "$b/libzevo_cli.a $b/libzevo_encode.a $b/libzevo_decode.a $b/libzevo_entropy.a $b/libzevo_format.a $b/libzevo_transform.a $b/libzevo_common.a"
}

build() {
  local name=$1 tool=$2 opt=$3 dir=$root/build-port-$1 args=()
  if [[ $tool == *.cmake ]]; then
    args=(-DCMAKE_TOOLCHAIN_FILE="$here/$tool")
  else
    args=(-DCMAKE_CXX_COMPILER="$tool")
  fi
  rm -rf "$dir"
  cmake -S "$work/tree" -B "$dir" "${args[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="$opt" \
    -DZEVO_TESTS=OFF -DZEVO_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/$name.cmake.log" 2>&1
  # The program and the archives the probe links (the static cross builds
  # have no shared libraries to build the C library's against).
  cmake --build "$dir" -j "$jobs" --target zevo >"$work/$name.build.log" 2>&1

  # The probe, with this configuration's compiler and flags against its libraries.
  local cxx=$tool extra=()
  [[ $tool == *.cmake ]] && cxx=${tool%.cmake}-g++ extra+=(-static)
  [[ $name == i686 ]] && extra+=(-msse2 -mfpmath=sse)
  # shellcheck disable=SC2046,SC2086
  "$cxx" -std=c++20 $opt -ffp-contract=off -fno-fast-math "${extra[@]}" -I"$work/tree/src" "$here/probe.cpp" \
    $(project_libs "$dir") -o "$dir/probe"
}

echo "Building ${#configs[@]} configurations..."
pids=()
for c in "${configs[@]}"; do
  tool=$(field "$c" 2)
  [[ $tool == =* ]] && continue
  build "$(field "$c" 1)" "$tool" "$(field "$c" 3)" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a build failed (logs in $work)"; done
((failures == 0)) || exit 1

# Every compile command carries the floating-point flags, none a fast-math
# option; and the project's object code has no fused multiply-add (any
# architecture) and no x87 arithmetic (32-bit x86).
flag_commands=0
check_flags() {
  local name=$1 db=$2 required=(-ffp-contract=off -fno-fast-math)
  [[ $name == i686 ]] && required+=(-msse2 -mfpmath=sse)
  local commands
  commands=$(grep '"command"' "$db")
  flag_commands=$((flag_commands + $(wc -l <<<"$commands")))
  for f in "${required[@]}"; do
    if grep -q -v -e " $f " <<<"$commands"; then fail "$name: a compile command lacks $f"; fi
  done
  if grep -q -E -e '-ffast-math|-Ofast|-funsafe-math-optimizations|-ffp-contract=(fast|on)' <<<"$commands"; then
    fail "$name: a compile command has a fast-math option"
  fi
  return 0
}
for c in "${configs[@]}"; do
  name=$(field "$c" 1)
  [[ $(field "$c" 2) == =* ]] && continue
  dir=$root/build-port-$name
  check_flags "$name" "$dir/compile_commands.json"
  case $name in
    aarch64) dis=aarch64-linux-gnu-objdump pattern='\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' ;;
    # x87 arithmetic; fadds only adds 2^64 in an unsigned 64-bit conversion,
    # exact in the 64-bit x87 significand before the one rounding to double.
    i686) dis=objdump pattern='\sf(add|sub|subr|mul|div|divr|sqrt)[lp]?\s|\sf(sub|subr|mul|div|divr)s\s' ;;
    *) dis=objdump pattern='\svfn?m(add|sub)' ;;
  esac
  # shellcheck disable=SC2046
  n=$("$dis" -d $(project_libs "$dir") | grep -c -E "$pattern" || true)
  ((n == 0)) || fail "$name: $n fused or x87 floating-point instructions in the project's code"
done
# The test and benchmark targets too, where their libraries are installed.
if dpkg -s libgtest-dev libbenchmark-dev >/dev/null 2>&1; then
  cmake -S . -B "$root/build-port-flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/flags.cmake.log" 2>&1
  check_flags all-targets "$root/build-port-flags/compile_commands.json"
fi

# The C library must really drop its FMA paths for the nofma run (it does
# when x86-64-v3 is no longer a supported hwcaps level), and the copies of
# every level below the processor's run with the reference binary
# (ZEVO_CPU), the probe telling the level that runs.
loader=$(ls /lib64/ld-linux-x86-64.so.2 2>/dev/null || true)
if [[ -n $loader ]] && "$loader" --help | grep -q 'x86-64-v3 (supported'; then
  GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX "$loader" --help | grep -q 'x86-64-v3 (supported' &&
    fail "GLIBC_TUNABLES did not switch off the C library's FMA code paths"
  nofma_note="FMA/AVX2 code paths of the C library switched off"
else
  nofma_note="this CPU has no x86-64-v3 (FMA/AVX2) level: only the portable copies differ from the reference"
fi
ref_probe=$root/build-port-$reference/probe
detected=$("$ref_probe" --cpu-level)
cpu_notes=("the reference runs the $detected copies")
lower=1
for level in portable avx2 avx512; do
  [[ $level == "$detected" ]] && lower=0
  forced=$(env ZEVO_CPU=$level "$ref_probe" --cpu-level)
  if ((lower)); then
    [[ $forced == "$level" ]] || fail "ZEVO_CPU=$level runs the $forced copies"
    [[ $level == portable ]] || configs+=("cpu-$level|=$reference||env ZEVO_CPU=$level|full")
  elif [[ $level != "$detected" ]]; then
    [[ $forced == "$detected" ]] || fail "ZEVO_CPU=$level runs the $forced copies, not this processor's $detected"
    cpu_notes+=("skipped the $level copies: this processor lacks the level")
  fi
done
((failures == 0)) || exit 1

# --- Inputs -----------------------------------------------------------------
ref_dir=$root/build-port-$reference
g++ -std=c++20 -O2 -Wall -Wextra -o "$work/signals" "$here/signals.cpp"
"$work/signals" "$work/inputs/short"
# Excerpts of the corpus for every build, the whole files for the native ones.
whole=$((!quick))
if compgen -G "$corpus/*.raw" >/dev/null; then
  corpus_note="$corpus"
else
  corpus_note="skipped the whole files: $corpus (the full corpus beside the project) is not there; excerpts of tests/data/excerpts"
  echo "Corpus: $corpus_note"
  corpus=$root/tests/data/excerpts
  whole=0
fi
for f in "$corpus"/*.raw; do
  head -c 262144 "$f" >"$work/inputs/short/excerpt-$(basename "$f")"
  ((!whole)) || ln -s "$f" "$work/inputs/full/$(basename "$f")"
done
inputs_for() {  # short or full
  ls "$work/inputs/short"/*.raw
  [[ $1 == full ]] && ls "$work/inputs/full"/*.raw 2>/dev/null
  return 0
}
for f in $(inputs_for full); do
  b=$(basename "$f" .raw)
  "$work/signals" channel 1 "$f" "$work/expected/$b.1"
  "$work/signals" channel 2 "$f" "$work/expected/$b.2"
done

runner_of() {
  local r
  r=$(field "$1" 4)
  echo "$r"
}
binary_of() {
  local tool
  tool=$(field "$1" 2)
  if [[ $tool == =* ]]; then echo "$root/build-port-${tool#=}/zevo"; else echo "$root/build-port-$(field "$1" 1)/zevo"; fi
}
probe_of() { echo "$(dirname "$(binary_of "$1")")/probe"; }

# --- Compression --------------------------------------------------------------
compress_all() {  # config line: every input in every mode, exit status per stream
  local c=$1 name runner zevo
  name=$(field "$c" 1)
  runner=$(runner_of "$c")
  zevo=$(binary_of "$c")
  mkdir -p "$work/streams/$name"
  local f b m id opts status
  for f in $(inputs_for "$(field "$c" 5)"); do
    b=${f##*/}
    b=${b%.raw}
    for m in "${modes[@]}"; do
      IFS='|' read -r id opts _ <<<"$m"
      status=0
      # shellcheck disable=SC2086
      $runner "$zevo" $opts "$f" "$work/streams/$name/$b.$id.zev" >/dev/null 2>&1 || status=$?
      echo "$b.$id $status" >>"$work/streams/$name.status"
    done
  done
  # The bits of every double, from the inputs of this configuration.
  # shellcheck disable=SC2046
  $runner "$(probe_of "$c")" $(inputs_for "$(field "$c" 5)") >"$work/probe/$name.txt"
  echo "$SECONDS" >"$work/streams/$name.done"
}

echo "Compressing... (builds took $((SECONDS - start)) s)"
pids=()
for c in "${configs[@]}"; do
  compress_all "$c" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a compression run stopped"; done

streams=0 bytes=0 refused=0
declare -A ref_status ref_size
while read -r key status; do ref_status[$key]=$status; done <"$work/streams/$reference.status"
while read -r path size; do
  path=${path##*/}
  ref_size[${path%.zev}]=$size
done < <(stat -c '%n %s' "$work/streams/$reference"/*.zev)
for c in "${configs[@]}"; do
  name=$(field "$c" 1)
  while read -r key status; do
    if [[ ${ref_status[$key]-} != "$status" ]]; then
      fail "$name: $key exit status $status, reference ${ref_status[$key]-none}"
      continue
    fi
    if ((status != 0)); then
      refused=$((refused + 1))
      continue
    fi
    [[ $name == "$reference" ]] && continue
    s=$work/streams/$name/$key.zev
    if cmp -s "$s" "$work/streams/$reference/$key.zev"; then
      streams=$((streams + 1))
      bytes=$((bytes + ref_size[$key]))
    else
      fail "$name: $key.zev differs from the reference ($(cmp "$s" "$work/streams/$reference/$key.zev" 2>&1 | head -1))"
      echo "$name $key" >>"$work/differing"
    fi
  done <"$work/streams/$name.status"
done

# The probe prints the same text everywhere; the short inputs are common to all.
probe_lines=0
for c in "${configs[@]}"; do
  name=$(field "$c" 1)
  [[ $name == "$reference" ]] && continue
  if [[ $(field "$c" 5) == short ]]; then
    "$(probe_of "${configs[0]}")" $(inputs_for short) >"$work/probe/$reference.short.txt"
    expected_probe=$work/probe/$reference.short.txt
  else
    expected_probe=$work/probe/$reference.txt
  fi
  if diff "$expected_probe" "$work/probe/$name.txt" >"$work/probe/$name.diff"; then
    probe_lines=$((probe_lines + $(wc -l <"$expected_probe")))
  else
    fail "$name: the bits of the transform doubles differ (see $work/probe/$name.diff)"
  fi
done

# --- Cross-extraction ---------------------------------------------------------
# Every build extracts the streams of every build. A stream equal to the
# reference's is the same bytes for every writer and is extracted once per
# build; a differing stream (a failure already) is extracted separately.
extract_all() {
  local c=$1 name runner zevo
  name=$(field "$c" 1)
  runner=$(runner_of "$c")
  zevo=$(binary_of "$c")
  local out=$work/extracted/$name
  mkdir -p "$out"
  local jobs_list=() f b m id writer key xopts expect restored runs=0
  for f in $(inputs_for "$(field "$c" 5)"); do
    b=${f##*/}
    b=${b%.raw}
    for m in "${modes[@]}"; do
      IFS='|' read -r id _ <<<"$m"
      [[ ${ref_status[$b.$id]} == 0 ]] || continue
      jobs_list+=("$reference|$b|$m")
    done
  done
  if [[ -f $work/differing ]]; then
    while read -r writer key; do
      b=${key%.*} id=${key##*.}
      for m in "${modes[@]}"; do [[ ${m%%|*} == "$id" ]] && jobs_list+=("$writer|$b|$m"); done
    done <"$work/differing"
  fi
  for j in "${jobs_list[@]}"; do
    IFS='|' read -r writer b id _ xopts expect <<<"$j"
    f=$work/inputs/short/$b.raw
    [[ -e $f ]] || f=$work/inputs/full/$b.raw
    [[ $expect == input ]] || f=$work/expected/$b.$expect
    restored=$out/$writer.$b.$id
    # shellcheck disable=SC2086
    if ! $runner "$zevo" -x $xopts "$work/streams/$writer/$b.$id.zev" "$restored" >/dev/null 2>&1; then
      echo "FAIL: $name: extracting $writer's $b.$id.zev failed"
    elif ! cmp -s "$restored" "$f"; then
      echo "FAIL: $name: $writer's $b.$id.zev does not restore the input"
    fi
    rm -f "$restored"
    runs=$((runs + 1))
  done
  echo "$runs" >"$work/extracted/$name.runs"
  echo "$SECONDS" >"$work/extracted/$name.done"
}

echo "Extracting... ($((SECONDS - start)) s)"
mkdir -p "$work/extracted"
pids=()
for c in "${configs[@]}"; do
  extract_all "$c" >"$work/extracted/$(field "$c" 1).log" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "an extraction run stopped"; done
extractions=0
for c in "${configs[@]}"; do
  name=$(field "$c" 1)
  while read -r line; do fail "${line#FAIL: }"; done <"$work/extracted/$name.log"
  extractions=$((extractions + $(cat "$work/extracted/$name.runs")))
done

# Cells of the matrix: (writer, extractor, stream) for the streams both write.
ok_short=0 ok_full=0
for key in "${!ref_status[@]}"; do
  ((ref_status[$key] == 0)) || continue
  ok_full=$((ok_full + 1))
  [[ -e $work/inputs/short/${key%.*}.raw ]] && ok_short=$((ok_short + 1))
done
n_full_configs=0
for c in "${configs[@]}"; do [[ ${c##*|} == full ]] && n_full_configs=$((n_full_configs + 1)); done
cells=$((n_full_configs * n_full_configs * ok_full + (${#configs[@]} ** 2 - n_full_configs ** 2) * ok_short))

# --- Figures ------------------------------------------------------------------
n_short=$(inputs_for short | wc -l)
n_full=$(inputs_for full | wc -l)
ref_bytes=$(cat "$work/streams/$reference"/*.zev | wc -c)
echo
echo "Sources: $revision"
echo "Configurations (${#configs[@]}), reference $reference:"
for c in "${configs[@]}"; do
  printf '  %-14s %-24s %s\n' "$(field "$c" 1)" "$(field "$c" 2) $(field "$c" 3)" \
    "$([[ $(field "$c" 5) == short ]] && echo "short inputs, under $(field "$c" 4)" || field "$c" 4)"
done
echo "  portable-nofma: $nofma_note"
for note in "${cpu_notes[@]}"; do echo "  Copies: $note"; done
echo "Corpus: $corpus_note"
echo "Inputs: $n_full files ($((n_full - n_short)) corpus files, $n_short short: synthetic signals and corpus excerpts); modes: ${#modes[@]}"
echo "Reference streams: $(grep -c ' 0$' "$work/streams/$reference.status"), $ref_bytes bytes; refusals agreed by every build: $refused"
echo "Streams compared with the reference: $streams identical, $bytes bytes"
echo "Cross-extraction: ${#configs[@]} x ${#configs[@]} builds, $cells (writer, extractor, stream) cells, $extractions extraction runs, each output compared with the input"
echo "Transform probe: $probe_lines hash lines identical; compile commands checked: $flag_commands"
echo "Time: $((SECONDS - start)) s"
if ((failures)); then
  echo "FAILED: $failures differences"
  exit 1
fi
echo "PASSED: every build writes the same streams and extracts every other build's streams exactly"
