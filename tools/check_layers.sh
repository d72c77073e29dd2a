#!/bin/sh
# Usage: tools/check_layers.sh [SRC_DIR] — checks that includes run one way:
# platform, then core, then the game's subsystems, then sim (the game put
# together: the screen wiring, the input-script reader, the pictures' one
# rule), then replay (the recorder and the verifier), then app and server.
# Nothing up to replay reaches a host (SDL, headless, the browser), libcurl's
# HTTP or the SQLite leaderboard, so the score server and the WebAssembly
# verifier link the simulation alone. Each include that reaches upwards is
# one line "file:line: include"; the exit status is 1 if any.
src="${1:-$(dirname "$0")/../src}"
status=0
report() {
  if [ -n "$1" ]; then
    echo "$1"
    status=1
  fi
}
check() {
  folder="$1"
  shift
  [ -d "$src/$folder" ] || return 0
  for upper in "$@"; do
    report "$(grep -rn "#include \"$upper/" "$src/$folder" --include='*.h' --include='*.cpp')"
  done
}
hosts="platform/sdl platform/headless platform/web platform/net platform/sqlite"
check platform core gameplay dialogs achievements menus sim replay app server
check core gameplay dialogs achievements menus sim replay app server $hosts
check gameplay menus sim replay app server $hosts
check dialogs sim replay app server $hosts
check achievements sim replay app server $hosts
check menus sim replay app server $hosts
check sim replay app server $hosts
check replay app server $hosts
for folder in core gameplay dialogs achievements menus sim replay; do
  [ -d "$src/$folder" ] || continue
  report "$(grep -rn '#include <SDL' "$src/$folder" --include='*.h' --include='*.cpp')"
done
exit $status
