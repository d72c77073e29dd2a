#!/bin/sh
# Usage: tools/check_layers.sh [SRC_DIR] — checks that includes run one way:
# platform, then core, then the game's subsystems, then replay (the
# simulation core's recorder and verifier), then app. Replay may use only the
# SDL-free parts of app (the screen wiring, the input-script reader and the
# pictures' one rule) and
# never SDL or the backends, so the score server can link it alone. Each include that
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
check platform core gameplay dialogs achievements menus replay app server
check core gameplay dialogs achievements menus replay app server
check gameplay menus replay app server
check dialogs replay app server
check achievements replay app server
check menus replay app server
check replay platform/sdl platform/headless server
if [ -d "$src/replay" ]; then
  hits=$(grep -rn '#include "app/\|#include <SDL' "$src/replay" --include='*.h' --include='*.cpp' |
    grep -v '#include "app/wiring.h"\|#include "app/input_script.h"\|#include "app/asset_location.h"')
  if [ -n "$hits" ]; then
    echo "$hits"
    status=1
  fi
fi
exit $status
