#!/usr/bin/env bash
# Checks the engine's one-way rule: a room (a folder of engine/) includes only itself and the
# rooms before it in pipeline order, always by room ("url/url_rules.h"). Prints each include
# that breaks it and exits 1 when there is any.
#   tools/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The pipeline order; engine/CMakeLists.txt builds the rooms in it, each linked with those before.
rooms=(base url results html http walk)
listing=$(git ls-files 'engine/*.h' 'engine/*.cpp') || { echo "layers: not a git repository" >&2; exit 2; }
mapfile -t files <<<"$listing"
rank() {
  local i
  for i in "${!rooms[@]}"; do [[ ${rooms[$i]} == "$1" ]] && { echo "$i"; return; }; done
  echo -1
}
bad=0
for file in "${files[@]}"; do
  room=${file#engine/}
  room=${room%%/*}
  own=$(rank "$room")
  if ((own < 0)); then
    echo "layers: $file: folder $room is no room of the pipeline" >&2
    bad=1
    continue
  fi
  while IFS=: read -r line target; do
    included=${target%%/*}
    if [[ $target != */* ]]; then
      echo "layers: $file:$line: \"$target\" names no room" >&2
      bad=1
    elif (( $(rank "$included") < 0 || $(rank "$included") > own )); then
      echo "layers: $file:$line: room $room includes \"$target\", which is not before it" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done
if ((bad)); then
  echo "layers: a room includes only itself and the rooms before it: ${rooms[*]}" >&2
  exit 1
fi
echo "layers: ${#files[@]} engine files include only their own room and the rooms before it"
