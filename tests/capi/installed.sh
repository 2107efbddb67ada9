#!/usr/bin/env bash
# The library as its users get it: installs BUILD into a temporary prefix and
# checks what is there; builds the C test from the installed header with
# pkg-config alone (shared, and static) and against the static library alone
# (zevo-static.pc, zevo::zevo_static from a C project), runs it, compares its message for a
# truncated stream with what the installed program prints; checks the shared
# library's symbols for binaries linked before 1.62, compiles the header as
# C89, C99 and C++, builds the example, a decoder-only program, with
# pkg-config's zevo-decoder and against the installed CMake package, and
# checks the man page.
#   tests/capi/installed.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name zevo.pc)")/..
libdir=$(cd "$libdir" && pwd)
for f in bin/zevo include/zevo.h share/man/man1/zevo.1; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f"; exit 1; }
done
for f in libzevo.a libzevo.so libzevo_decoder.a pkgconfig/zevo.pc pkgconfig/zevo-static.pc pkgconfig/zevo-decoder.pc \
  cmake/zevo/zevoConfig.cmake cmake/zevo/zevoConfigVersion.cmake; do
  [[ -e $libdir/$f ]] || { echo "not installed: $libdir/$f"; exit 1; }
done
soname=$(objdump -p "$libdir/libzevo.so" | awk '$1 == "SONAME" {print $2}')
[[ $soname == libzevo.so.1 && -f $libdir/$soname ]] || { echo "soname: '$soname'"; exit 1; }
exported=$(nm -D --defined-only "$libdir/libzevo.so" | awk '$2 == "T" {print $3}' | grep -vc '^zevo_' || true)
((exported == 0)) || { echo "libzevo.so exports $exported symbols outside the C interface"; exit 1; }
# The tables are constants: neither the library nor the program needs MPFR or GMP.
for f in "$libdir/libzevo.so" "$prefix/bin/zevo"; do
  needed=$(readelf -d "$f" | awk '/\(NEEDED\)/ {print $NF}')
  if grep -qE 'libmpfr|libgmp' <<<"$needed"; then echo "$f needs MPFR or GMP:" $needed; exit 1; fi
done

export PKG_CONFIG_PATH=$libdir/pkgconfig
cc=${CC:-cc}
flags=(-std=c99 -Wall -Wextra -pedantic -Werror -pthread)
# shellcheck disable=SC2046
"$cc" "${flags[@]}" tests/capi/capi_test.c $(pkg-config --cflags --libs zevo) -Wl,-rpath,"$libdir" -o "$work/shared"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -static tests/capi/capi_test.c $(pkg-config --cflags --libs --static zevo) -o "$work/static"
# The static library alone, as a C program links it (no -static): with
# zevo-static.pc, and with zevo::zevo_static from a C CMake project; neither
# needs libzevo.so to run.
# shellcheck disable=SC2046
"$cc" "${flags[@]}" tests/capi/capi_test.c $(pkg-config --cflags --libs zevo-static) -o "$work/archive"
mkdir "$work/c-project"
cat >"$work/c-project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(static_c C)
find_package(zevo REQUIRED)
find_package(Threads REQUIRED)
add_executable(capi_test capi_test.c)
set_target_properties(capi_test PROPERTIES C_STANDARD 99)
target_link_libraries(capi_test PRIVATE zevo::zevo_static Threads::Threads)
CMAKE
cp tests/capi/capi_test.c tests/capi/check.h "$work/c-project/"
cmake -S "$work/c-project" -B "$work/c-project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/c-project/build" >/dev/null
cp "$work/c-project/build/capi_test" "$work/cmake-static"
for linked in archive cmake-static; do
  if readelf -d "$work/$linked" | grep -q 'libzevo'; then echo "$linked needs the shared library"; exit 1; fi
done

# The ZEVO_1 symbols that binaries linked before 1.62 call.
# shellcheck disable=SC2046
"$cc" "${flags[@]}" tests/capi/version_1_test.c $(pkg-config --cflags --libs zevo) -ldl -Wl,-rpath,"$libdir" \
  -o "$work/version_1"
"$work/version_1" samples/chord.wav >/dev/null

# The header is also C89 and C++.
# shellcheck disable=SC2046
"$cc" -std=c89 -Wall -Wextra -pedantic -Werror tests/capi/header_test.c $(pkg-config --cflags --libs zevo) \
  -Wl,-rpath,"$libdir" -o "$work/c89"
for std in c++11 c++20; do
  # shellcheck disable=SC2046
  c++ -std=$std -Wall -Wextra -pedantic -Werror tests/capi/header_test.cpp $(pkg-config --cflags --libs zevo) \
    -Wl,-rpath,"$libdir" -o "$work/$std"
done
for program in c89 c++11 c++20; do "$work/$program" || { echo "$program: wrong defaults"; exit 1; }; done

# The library prints nothing: the test's own last line is all there is.
for linked in shared static archive cmake-static; do
  out=$("$work/$linked" tests/data/vectors samples/chord.wav 2>&1) || { echo "$out"; exit 1; }
  [[ $out == "all checks passed ("*" vectors)" ]] || { echo "$linked: unexpected output: $out"; exit 1; }
done

# A truncated stream: the library says what the program says, without
# "program terminated".
"$prefix/bin/zevo" -w -j samples/chord.wav "$work/chord.zev" >/dev/null
head -c 3000 "$work/chord.zev" >"$work/cut.zev"
program=$("$prefix/bin/zevo" -x "$work/cut.zev" "$work/cut.wav" 2>&1 | tail -n 1 || true)
library=$("$work/shared" --message "$work/cut.zev")
[[ $library == "3 ${program%, program terminated}" ]] || { echo "library: '$library', program: '$program'"; exit 1; }

# The example, a C program that only decodes, built with the C compiler
# against the decoder library alone, holds no encoder code and writes what
# -x writes; so it does built against the installed CMake package.
# shellcheck disable=SC2046
"$cc" "${flags[@]}" examples/zevo_to_wav.c $(pkg-config --cflags --libs zevo-decoder) -o "$work/decoder"
encoder=$(nm -C "$work/decoder" | grep -E 'zevo_encode|zevo_params_init|zevo::EncodeStream' || true)
[[ -z $encoder ]] || { echo "the decoder-only program holds encoder code: $encoder"; exit 1; }
"$work/decoder" "$work/chord.zev" "$work/decoder.wav"
cmp "$work/decoder.wav" samples/chord.wav
cmake -S examples -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
"$work/example/zevo_to_wav" "$work/chord.zev" "$work/example.wav"
cmp "$work/example.wav" samples/chord.wav

# The man page renders without warnings.
warnings=$(LC_ALL=C groff -man -Tutf8 -ww -z "$prefix/share/man/man1/zevo.1" 2>&1)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }
echo "installed library: all checks passed"
