#!/usr/bin/env bash
# A throwaway PostgreSQL for the score store tests:
#   score_pg_cluster.sh start INFO_FILE   makes a cluster in a temporary folder, its
#                                         server on a Unix socket there, and writes the
#                                         folder's path to INFO_FILE
#   score_pg_cluster.sh stop INFO_FILE    stops that server and deletes the folder
# PostgreSQL refuses to run as root, so as root the cluster belongs to nobody.
set -euo pipefail

action=${1:-}
info=${2:-}
[ -n "$action" ] && [ -n "$info" ] || { echo "usage: $0 start|stop INFO_FILE" >&2; exit 2; }

bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || bin=$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/initdb)")
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(runuser -u nobody --)

stop() {
  [ -f "$info" ] || return 0
  local dir
  dir=$(cat "$info")
  rm -f "$info"
  case "$dir" in /tmp/zelvoro-pg.*) ;; *) echo "score_pg_cluster: refusing to remove '$dir'" >&2; return 1 ;; esac
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
  start)
    stop  # a cluster left by a run that was killed
    [ -x "$bin/initdb" ] || { echo "score_pg_cluster: initdb not found (install postgresql-15)" >&2; exit 1; }
    dir=$(mktemp -d /tmp/zelvoro-pg.XXXXXX)
    echo "$dir" > "$info"
    [ ${#as_owner[@]} -eq 0 ] || chown nobody "$dir"
    if ! "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U zelvoro --auth=trust -E UTF8 \
        --no-sync >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2; stop; exit 1
    fi
    if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=300" start >/dev/null; then
      cat "$dir/server.log" >&2; stop; exit 1
    fi
    echo "PostgreSQL for the tests on the socket in $dir"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop INFO_FILE" >&2; exit 2
    ;;
esac
