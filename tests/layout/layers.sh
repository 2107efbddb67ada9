#!/usr/bin/env bash
# The layers of src/ and programs/, lowest first: a file includes project
# headers of its own layer and the layers below it only, so that each
# layer builds and links without those above it (the decoder without the
# encoder, the format without the decoder).
#   tests/layout/layers.sh [PROJECT_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
layers=(common transform format entropy decode encode capi programs)
rank() {
  local i
  for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done
  echo -1
}
# The C interface's decoding half goes into the decoder-only library.
decoder_capi=(src/capi/guard.cpp src/capi/guard.h src/capi/callback_io.cpp src/capi/callback_io.h
  src/capi/stream_decoder.cpp src/capi/stream_decoder.h src/capi/decode_api.cpp)
bad=0
while IFS= read -r file; do
  case $file in
    programs/*) own=programs ;;
    src/*) own=${file#src/}; own=${own%%/*} ;;
  esac
  limit=$(rank "$own") decoder=0
  for f in "${decoder_capi[@]}"; do [[ $file == "$f" ]] && decoder=1 limit=$(rank decode); done
  while IFS= read -r header; do
    [[ $header == zevo.h ]] && continue
    if ((decoder)); then
      for f in "${decoder_capi[@]}"; do [[ src/$header == "$f" ]] && continue 2; done
    fi
    layer=${header%%/*}
    r=$(rank "$layer")
    if ((r < 0 || r > limit)); then
      echo "$file includes $header (layer $layer is above $own)"
      bad=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src programs -name '*.h' -o -name '*.cpp' | sort)
exit $bad
