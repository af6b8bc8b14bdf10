# shellcheck shell=bash
# Functions to run a private MariaDB server on loopback, for the tests and the demo.
# Source this file; it sets MARIADB_DIR, MARIADB_PORT, MARIADB_SOCKET, MARIADB_PID.
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# free_loopback_port: a TCP port that no socket uses, below the range the system hands out to
# outgoing connections (so that none of those can take it before its server binds it).
free_loopback_port() {
  local port low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 1 50); do
    port=$((10000 + RANDOM % (low > 10100 ? low - 10000 : 30000)))
    if ! ss -Htan "sport = :$port" | grep -q .; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

# start_private_mariadb DIR [OPTION...]: a fresh server with its data under DIR, listening on
# 127.0.0.1 only; further mariadbd options may follow.
start_private_mariadb() {
  MARIADB_DIR=$1
  shift
  MARIADB_SOCKET=$MARIADB_DIR/mysqld.sock
  MARIADB_PORT=$(free_loopback_port)
  mkdir -p "$MARIADB_DIR"
  mariadb-install-db --no-defaults --datadir="$MARIADB_DIR/data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$MARIADB_DIR/install.log" 2>&1
  # One instance of the table cache (of eight): the server then asks for fewer open files than
  # a shell may have, instead of printing a warning on the terminal before its log is open.
  mariadbd --no-defaults --datadir="$MARIADB_DIR/data" --user="$(id -un)" \
    --socket="$MARIADB_SOCKET" --port="$MARIADB_PORT" --bind-address=127.0.0.1 \
    --pid-file="$MARIADB_DIR/mysqld.pid" --log-error="$MARIADB_DIR/error.log" \
    --innodb-buffer-pool-size=32M --skip-name-resolve --max-connections=200 \
    --table-open-cache-instances=1 "$@" &
  MARIADB_PID=$!
  for _ in $(seq 1 100); do
    if mariadb-admin --no-defaults --socket="$MARIADB_SOCKET" --user=root ping >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.2
  done
  echo "MariaDB did not start; see $MARIADB_DIR/error.log" >&2
  cat "$MARIADB_DIR/error.log" >&2 || true
  return 1
}

# stop_private_mariadb: a clean shutdown, the server killed after 10 s; safe to call twice.
stop_private_mariadb() {
  [ -n "${MARIADB_PID:-}" ] || return 0
  stop_process "$MARIADB_PID" 10
  MARIADB_PID=""
}

# mariadb_root: the command-line client as root over the private socket (SQL on stdin).
mariadb_root() {
  mariadb --no-defaults --socket="$MARIADB_SOCKET" --user=root "$@"
}
