#!/bin/sh
# Usage: tools/check_layers.sh [SRC_DIR] — checks that includes run one way,
# from the bottom: engine (the entity world and the interfaces of every
# service), services (what talks to the outside behind them), core, the
# game's subsystems (gameplay, dialogs, achievements, menus), sim (the game
# put together), replay, hosts (one folder per place the game runs), app (the
# one launch and main), server. Nothing up to replay reaches a host, libcurl's
# HTTP or the SQLite leaderboard, and nothing but a host includes SDL, so the
# score server and the WebAssembly verifier link the simulation alone. Each
# include that reaches upwards is one line "file:line: include"; the exit
# status is 1 if any.
src="${1:-$(dirname "$0")/../src}"
status=0
report() {
  if [ -n "$1" ]; then
    echo "$1"
    status=1
  fi
}
# check FOLDER UPPER...: FOLDER includes nothing of the UPPER folders (or
# headers: services/curl_http.h is a path like a folder's).
check() {
  folder="$1"
  shift
  [ -d "$src/$folder" ] || return 0
  for upper in "$@"; do
    report "$(grep -rn "#include \"$upper" "$src/$folder" --include='*.h' --include='*.cpp')"
  done
}
outside="services/curl_http services/sqlite_leaderboard hosts/"
above_core="core/ gameplay/ dialogs/ achievements/ menus/ sim/ replay/ app/ server/"
check engine services/ $above_core hosts/
check services $above_core hosts/
check core gameplay/ dialogs/ achievements/ menus/ sim/ replay/ app/ server/ $outside
check gameplay menus/ sim/ replay/ app/ server/ $outside
check dialogs sim/ replay/ app/ server/ $outside
check achievements sim/ replay/ app/ server/ $outside
check menus sim/ replay/ app/ server/ $outside
check sim replay/ app/ server/ $outside
check replay app/ server/ $outside
check hosts app/ server/
check app server/
# Every folder of src is a layer above.
for folder in "$src"/*/; do
  name=$(basename "$folder")
  case " engine services core gameplay dialogs achievements menus sim replay hosts app server " in
    *" $name "*) ;;
    *) report "$src/$name: a folder that is no layer (tools/check_layers.sh names them)" ;;
  esac
done
for folder in engine services core gameplay dialogs achievements menus sim replay app server; do
  [ -d "$src/$folder" ] || continue
  report "$(grep -rn '#include <SDL' "$src/$folder" --include='*.h' --include='*.cpp')"
done
exit $status
