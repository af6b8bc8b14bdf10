# shellcheck shell=bash
# The setup and helpers of the venue database's tests: a private MariaDB (temporary datadir,
# loopback, free port, grant tables on), stopped and removed on exit, and calls as the room
# player's account over TCP. Source it; it sets `here`, `tmp`, `port`, `root_args`.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../scripts/lib/private-mariadb.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/venue-db-test.XXXXXX")
at_exit rm -rf "$tmp"

# skip-name-resolve (always on there): TCP from 127.0.0.1 must match the '127.0.0.1' account,
# the socket the 'localhost' one.
at_exit stop_private_mariadb
start_private_mariadb "$tmp/mariadb" >"$tmp/server.out" || exit 1
port=$MARIADB_PORT

root_args=(--socket="$MARIADB_SOCKET" --user=root)
player_password='Kr40ke-R00m-Pl4yer-V3nue-Acc3ss-2026!'
(umask 077 && printf '[client]\nuser=roomplayer_venue\npassword=%s\n' "$player_password" >"$tmp/player.cnf")

failures=0
check() { # name actual expected
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "     expected: $(printf '%q' "$3")"
    echo "     actual:   $(printf '%q' "$2")"
    failures=$((failures + 1))
  fi
}
# Rows of an account's calls over TCP, raw, tab-separated, no header.
as_account() { # option-file database sql
  mariadb --defaults-extra-file="$1" --protocol=TCP --host=127.0.0.1 \
    --port="$port" -D "$2" --batch --raw --skip-column-names -e "$3" 2>&1
}
player() { as_account "$tmp/player.cnf" "$@"; } # database sql
header() { # option-file database sql: the column names of the first result, also when empty
  mariadb --defaults-extra-file="$1" --protocol=TCP --host=127.0.0.1 \
    --port="$port" -D "$2" --batch --column-type-info -e "$3" 2>&1 | head -n 1
}
root() { mariadb --no-defaults "${root_args[@]}" --batch --raw --skip-column-names -e "$1" 2>&1; }
col() { cut -f"$1" | paste -sd, -; }

# The summary line and the exit status.
finish() {
  echo
  [ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures check(s) failed"
  [ "$failures" -eq 0 ]
}
