#!/bin/sh
# Usage: tools/check_layers.sh [SRC_DIR] — checks that includes run one way:
# platform, then core, then the game's subsystems, then app. Each include that
# reaches upwards is one line "file:line: include"; the exit status is 1 if any.
src="${1:-$(dirname "$0")/../src}"
status=0
check() {
  folder="$1"
  shift
  [ -d "$src/$folder" ] || return 0
  for upper in "$@"; do
    hits=$(grep -rn "#include \"$upper/" "$src/$folder" --include='*.h' --include='*.cpp')
    if [ -n "$hits" ]; then
      echo "$hits"
      status=1
    fi
  done
}
check platform core gameplay dialogs achievements menus app server
check core gameplay dialogs achievements menus app server
check gameplay menus app server
check dialogs app server
check achievements app server
check menus app server
exit $status
