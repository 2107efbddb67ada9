#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, all four at once.
#   run.sh [seconds per target] [workers per target]   default 60 1
#   run.sh --valgrind    the whole test suite (GCC build) under valgrind memcheck
# Working corpora and crash inputs go to build-fuzz/work/<target>/; the
# committed seeds in tests/fuzz/corpus/ are only read. Fails when a target
# found a crash, a leak, a timeout or a sanitizer report.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
jobs=$(nproc)

if [[ ${1:-} == --valgrind ]]; then
  build="$root/build-valgrind"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVO_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  log="$build/valgrind"
  rm -rf "$log" && mkdir -p "$log"
  status=0
  # Each test program, and every zevo it runs, under memcheck.
  # Valgrind computes long double in 64 bits, so the transforms' long-double
  # yardsticks miss their tolerance there; those two tests are left out.
  skip="-ComplexFft.MatchesReferenceDftForEveryLength:Srfft.MatchesReferenceDftInBitReversedOrder:Fdctiv2.MatchesReferenceForEveryLength"
  for program in "$build"/tests/test_*; do
    [[ -f $program && -x $program ]] || continue  # not the CTest scripts beside them
    name=$(basename "$program")
    if GTEST_FILTER="$skip" valgrind --tool=memcheck --trace-children=yes --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --log-file="$log/$name.%p.log" \
        "$program" --gtest_brief=1 >"$log/$name.out" 2>&1; then
      echo "valgrind: $name passed"
    else
      echo "valgrind: $name FAILED (see $log/$name.*)"
      status=1
    fi
  done
  echo "memcheck, over every process:"
  grep -h "ERROR SUMMARY" "$log"/*.log | sed 's/^==[0-9]*== //' | sort | uniq -c
  exit "$status"
fi

seconds=${1:-60}
workers=${2:-1}
build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DZEVO_FUZZ=ON -DZEVO_TESTS=OFF -DZEVO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target extract_fuzz round_trip_fuzz entropy_fuzz stream_decoder_fuzz

# Largest input per target: streams and PCM of a few frames.
declare -A max_len=([extract]=8192 [round_trip]=16384 [entropy]=4096 [stream_decoder]=8192)
# The streaming decoder starts from extraction's seeds (both read streams).
declare -A seeds=([extract]=extract [round_trip]=round_trip [entropy]=entropy [stream_decoder]=extract)
pids=()
for target in "${!seeds[@]}"; do
  work="$build/work/$target"
  # Earlier findings live on as regression tests under tests/.
  rm -rf "$work/crashes" "$work"/fuzz-*.log "$work/run.log"
  mkdir -p "$work/corpus" "$work/crashes"
  (
    cd "$work"
    exec "$build/tests/fuzz/${target}_fuzz" corpus "$root/tests/fuzz/corpus/${seeds[$target]}" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=2048 \
      -jobs="$workers" -workers="$workers" -artifact_prefix=crashes/ -print_final_stats=1 \
      >run.log 2>&1
  ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do wait "${pids[$i]}" || status=1; done

for target in "${!seeds[@]}"; do
  work="$build/work/$target"
  # With -jobs the workers log to fuzz-N.log; alone, the target logs to run.log.
  logs=("$work"/fuzz-*.log)
  [[ -e ${logs[0]} ]] || logs=("$work/run.log")
  # Per log its last status line (a worker that crashed has no final stats):
  # executions summed, coverage the highest.
  summary=$(for log in "${logs[@]}"; do grep -E "^#[0-9]+" "$log" | tail -1 || true; done |
    awk '{n += substr($1, 2); for (i = 1; i < NF; ++i) { if ($i == "cov:" && $(i+1) > c) c = $(i+1);
          if ($i == "ft:" && $(i+1) > f) f = $(i+1) } } END {printf "%d executions, cov: %d ft: %d", n, c, f}')
  found=$(find "$work/crashes" -type f | wc -l)
  echo "fuzz $target: ${seconds}s x $workers, $summary, corpus $(ls "$work/corpus" | wc -l), findings $found"
  if ((found > 0)); then
    status=1
    find "$work/crashes" -type f
    grep -h -A 20 -E "ERROR: |runtime error|round trip:" "${logs[@]}" | head -40 || true
  fi
done
exit "$status"
