# Shared by the tests: where the programs are, a scratch folder removed at
# the end, and a recorded run of the game.
set -eu
root="${ZELVORO_TEST_ROOT:-}"
game="$root/usr/games/zelvoro"
verify="$root/usr/games/zelvoro-verify"
server="$root/usr/bin/zelvoro-score-server"
web="$root/usr/share/zelvoro/web"
# Nothing from the caller's environment points at other pictures or fonts.
unset ZELVORO_ASSETS ZELVORO_FONT_FILE
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

scratch="$(mktemp -d "${AUTOPKGTEST_TMP:-${TMPDIR:-/tmp}}/zelvoro-test.XXXXXX")"
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The game's promotion requests stay on this machine (nobody listens there).
echo '{"promo_base": "http://127.0.0.1:1/app_promo/"}' >"$scratch/offline.json"

# A Classic run of 600 steps that slashes balls, from a data folder holding a
# fixed player token (the run seed is made with it, so the swipes meet the
# same balls every time); sets $replay to its file and $score to its score.
record_run() {
  data="$scratch/run-data"
  mkdir -p "$data"
  echo 7e57d0c5a11ce0ff1ce5eed5beefcafe >"$data/player_token"
  chmod 600 "$data/player_token"
  : >"$scratch/swipes.txt"
  for swipe in 136:253:1048 142:539:817 193:183:1123 199:204:952 330:182:534 \
    371:329:1139 377:109:945 383:590:890 389:434:399 430:512:1140 436:116:1004 \
    442:424:600 493:506:1073 499:281:741 550:377:1110; do
    IFS=: read -r step x y <<<"$swipe"
    printf '%d down %d %d\n%d move %d %d\n%d move %d %d\n%d up\n' \
      "$step" "$x" "$y" $((step + 1)) $((x + 70)) "$y" $((step + 2)) $((x + 140)) "$y" \
      $((step + 3)) >>"$scratch/swipes.txt"
  done
  "$game" --headless --steps 600 --seed 9 --start-screen game --input "$scratch/swipes.txt" \
    --data-dir "$data" --settings "$scratch/offline.json" || fail "the recorded run did not end well"
  replay="$(ls "$data"/replays/*.replay)"
  [ "$(echo "$replay" | wc -l)" = 1 ] || fail "not one replay: $replay"
  score="$(sed -n 's/^# end .*"score":\([0-9]*\).*/\1/p' "$replay")"
  [ -n "$score" ] && [ "$score" -gt 0 ] || fail "the run scored nothing: aim the swipes again"
}
