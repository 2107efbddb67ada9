#!/usr/bin/env bash
# The committed boundary vectors are what make_boundary_vectors makes: remade
# into a temporary folder, every file equals the committed one.
#   remade.sh MAKE_BOUNDARY_VECTORS tests/data/boundary
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" "$work"
status=0
for made in "$work"/*; do
  cmp "$made" "$2/$(basename "$made")" || status=1
done
exit $status
