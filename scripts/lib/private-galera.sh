# shellcheck shell=bash
# Functions to run a private MariaDB Galera cluster on loopback, for the venue simulation and
# its tests: several mariadbd processes that replicate one set of databases synchronously.
# Source this file (it brings private-mariadb.sh along). Runs as root, like the tests.
#
#   start_private_galera DIR [NODES [OPTION...]]   NODES (3) nodes under DIR/node0..; further
#                                                  mariadbd options go to every node
#   galera_root I [client args...]                 the client as root over node I's socket
#   stop_galera_node I / start_galera_node I       one node leaves / rejoins the cluster
#   stop_private_galera                            every node; safe to call twice, from a trap
#   galera_enable_events                           enables replicated events on every node
#
# Sets GALERA_PORTS, GALERA_SOCKETS, GALERA_DIRS, GALERA_PIDS (index 0..NODES-1), and
# MARIADB_DIR, MARIADB_PORT, MARIADB_SOCKET to node 0's, so that mariadb_root and
# `db/load -- --socket=$MARIADB_SOCKET --user=root` reach the cluster through node 0.
# Call the functions in the shell that keeps the nodes (not in a $(...) subshell): they keep
# the nodes' process ids in these arrays and wait for them. When start_private_galera fails,
# the nodes it started keep running until stop_private_galera (set the trap first).
#
# State transfers: a node that joins, or comes back after a while, takes what it lacks from a
# running node (the donor). The transfer method is mysqldump: the donor dumps over its socket
# and loads into the joiner over the joiner's client port, as an account of the cluster's own
# (galera_sst at localhost and 127.0.0.1, random password kept in DIR's mode-600 init file,
# which hands it to every node as wsrep_sst_auth): rsync does not work for a
# server run as root (the joiner's rsync daemon, started as root with no uid setting, switches
# to "nobody" and may not write the root-owned datadir; it fails even when the joiner needs
# only the write sets it missed, as the script still copies a marker file), and mariabackup
# needs the mariadb-backup package. A full dump into each new node would be slow, so every node
# starts from the same files: node 0 is initialised with mariadb-install-db, started once as a
# new cluster and stopped cleanly, which records the cluster's state id and position in its
# grastate.dat; the other nodes get a copy of its datadir and join at that position. Whatever
# a joiner missed since comes from a donor's write-set cache (IST, gcache.size below), and the
# mysqldump script then only sets the joiner's start position; a full dump happens only when
# the cache no longer holds what the joiner missed.

# What replicates: every InnoDB row change, and DDL, accounts and grants included (CREATE OR
# REPLACE USER, GRANT, CREATE/DROP DATABASE, procedures, functions, events), which each node
# runs as a statement in the same order (total order isolation). Direct row changes to the
# non-InnoDB system tables (INSERT INTO mysql.global_priv ...) would not: use account
# statements. So loading the venue database on one node (db/load against node 0) installs it
# on every node; loading it on each node in turn would only repeat the same work. Events are
# the exception: they arrive disabled on the other nodes (galera_enable_events, below).

. "$(dirname "${BASH_SOURCE[0]}")/private-mariadb.sh"

# Where Debian's galera-4 puts the provider library.
GALERA_PROVIDER=${GALERA_PROVIDER:-/usr/lib/galera/libgalera_smm.so}

GALERA_PORTS=()
GALERA_SOCKETS=()
GALERA_DIRS=()
GALERA_PIDS=()
GALERA_GROUP_PORTS=()
GALERA_IST_PORTS=()
GALERA_OPTIONS=()
GALERA_INIT_FILE=""

# A free loopback port not yet handed to another node of this cluster.
_galera_new_port() {
  local port used
  for _ in $(seq 1 20); do
    port=$(free_loopback_port) || return 1
    used=" ${GALERA_PORTS[*]} ${GALERA_GROUP_PORTS[*]} ${GALERA_IST_PORTS[*]} "
    if [[ $used != *" $port "* ]]; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

# _galera_status I NAME: a global status value of node I, empty when it does not answer.
_galera_status() {
  galera_root "$1" --batch --skip-column-names \
    -e "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '$2'" \
    2>/dev/null
}

# _galera_launch I [OPTION...]: starts node I's mariadbd in the background.
_galera_launch() {
  local i=$1 n members="" k
  shift
  n=${#GALERA_DIRS[@]}
  for ((k = 0; k < n; k++)); do
    members+="${members:+,}127.0.0.1:${GALERA_GROUP_PORTS[k]}"
  done
  # The group, IST and SST listeners all bind to loopback; a small write-set cache is enough
  # for a node that leaves for a test's while to catch up by IST.
  local provider_options="base_host=127.0.0.1;base_port=${GALERA_GROUP_PORTS[i]}"
  provider_options+=";gmcast.listen_addr=tcp://127.0.0.1:${GALERA_GROUP_PORTS[i]}"
  provider_options+=";ist.recv_addr=127.0.0.1:${GALERA_IST_PORTS[i]}"
  provider_options+=";gcache.size=32M;gcache.page_size=32M"
  mariadbd --no-defaults --user="$(id -un)" --datadir="${GALERA_DIRS[i]}/data" \
    --socket="${GALERA_SOCKETS[i]}" --port="${GALERA_PORTS[i]}" --bind-address=127.0.0.1 \
    --pid-file="${GALERA_DIRS[i]}/mysqld.pid" --log-error="${GALERA_DIRS[i]}/error.log" \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
    --skip-name-resolve --max-connections=400 --event-scheduler=ON \
    --wsrep-on=ON --wsrep-provider="$GALERA_PROVIDER" \
    --wsrep-cluster-name=venue --wsrep-cluster-address="gcomm://$members" \
    --wsrep-node-address=127.0.0.1 --wsrep-node-name="node$i" \
    --wsrep-node-incoming-address="127.0.0.1:${GALERA_PORTS[i]}" \
    --wsrep-sst-method=mysqldump --wsrep-sst-receive-address="127.0.0.1:${GALERA_PORTS[i]}" \
    --init-file="$GALERA_INIT_FILE" \
    --wsrep-provider-options="$provider_options" \
    "${GALERA_OPTIONS[@]}" "$@" >>"${GALERA_DIRS[i]}/mariadbd.out" 2>&1 &
  GALERA_PIDS[i]=$!
}

# _galera_wait_synced I: waits until node I answers and is Synced with the cluster.
_galera_wait_synced() {
  local i=$1 state=""
  for _ in $(seq 1 300); do
    if ! kill -0 "${GALERA_PIDS[i]}" 2>/dev/null; then
      echo "Galera node $i stopped while starting; see ${GALERA_DIRS[i]}/error.log" >&2
      tail -n 30 "${GALERA_DIRS[i]}/error.log" >&2 2>/dev/null
      return 1
    fi
    state=$(_galera_status "$i" WSREP_LOCAL_STATE_COMMENT)
    [ "$state" = Synced ] && return 0
    sleep 0.2
  done
  echo "Galera node $i is not Synced after 60 s (state '$state'); see ${GALERA_DIRS[i]}/error.log" >&2
  return 1
}

# _galera_wait_size N: waits until every running node sees a primary cluster of N nodes.
_galera_wait_size() {
  local want=$1 i ok
  for _ in $(seq 1 150); do
    ok=true
    for i in "${!GALERA_PIDS[@]}"; do
      [ -n "${GALERA_PIDS[i]}" ] || continue
      if [ "$(_galera_status "$i" WSREP_CLUSTER_SIZE)" != "$want" ] ||
        [ "$(_galera_status "$i" WSREP_LOCAL_STATE_COMMENT)" != Synced ]; then
        ok=false
        break
      fi
    done
    $ok && return 0
    sleep 0.2
  done
  echo "the Galera cluster did not reach $want synced nodes" >&2
  return 1
}

_galera_running_count() {
  local i count=0
  for i in "${!GALERA_PIDS[@]}"; do
    [ -n "${GALERA_PIDS[i]}" ] && count=$((count + 1))
  done
  echo "$count"
}

# start_private_galera DIR [NODES [OPTION...]]
start_private_galera() {
  local dir=$1 nodes=${2:-3} i sst_password
  shift
  [ $# -gt 0 ] && shift
  if [ "$(id -u)" -ne 0 ]; then
    echo "start_private_galera runs as root" >&2
    return 1
  fi
  [ -r "$GALERA_PROVIDER" ] || { echo "no Galera provider at $GALERA_PROVIDER" >&2; return 1; }
  GALERA_OPTIONS=("$@")
  GALERA_PORTS=() GALERA_SOCKETS=() GALERA_DIRS=() GALERA_PIDS=()
  GALERA_GROUP_PORTS=() GALERA_IST_PORTS=()
  for ((i = 0; i < nodes; i++)); do
    GALERA_DIRS[i]=$dir/node$i
    GALERA_SOCKETS[i]=$dir/node$i/mysqld.sock
    GALERA_PORTS[i]=$(_galera_new_port) || return 1
    GALERA_GROUP_PORTS[i]=$(_galera_new_port) || return 1
    GALERA_IST_PORTS[i]=$(_galera_new_port) || return 1
    GALERA_PIDS[i]=""
    mkdir -p "${GALERA_DIRS[i]}/data"
  done
  # shellcheck disable=SC2034 # for mariadb_root and the caller
  MARIADB_DIR=${GALERA_DIRS[0]}
  # shellcheck disable=SC2034
  MARIADB_PORT=${GALERA_PORTS[0]}
  # shellcheck disable=SC2034
  MARIADB_SOCKET=${GALERA_SOCKETS[0]}

  mariadb-install-db --no-defaults --datadir="${GALERA_DIRS[0]}/data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"${GALERA_DIRS[0]}/install.log" 2>&1 ||
    { cat "${GALERA_DIRS[0]}/install.log" >&2; return 1; }
  # The seed: node 0 alone, once, to give its files a cluster state and the transfer account,
  # which the others then share.
  GALERA_INIT_FILE=$dir/galera-init.sql
  sst_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  (umask 077 && echo "SET GLOBAL wsrep_sst_auth = 'galera_sst:$sst_password';" >"$GALERA_INIT_FILE")
  _galera_launch 0 --wsrep-new-cluster
  _galera_wait_synced 0 || return 1
  galera_root 0 <<SQL || return 1
CREATE USER galera_sst@'127.0.0.1' IDENTIFIED BY '$sst_password';
GRANT ALL PRIVILEGES ON *.* TO galera_sst@'127.0.0.1';
CREATE USER galera_sst@localhost IDENTIFIED BY '$sst_password';
GRANT ALL PRIVILEGES ON *.* TO galera_sst@localhost;
SQL
  stop_galera_node 0
  for ((i = 1; i < nodes; i++)); do
    cp -a "${GALERA_DIRS[0]}/data/." "${GALERA_DIRS[i]}/data/"
    rm -f "${GALERA_DIRS[i]}/data/galera.cache"
  done
  _galera_launch 0 --wsrep-new-cluster
  _galera_wait_synced 0 || return 1
  for ((i = 1; i < nodes; i++)); do
    _galera_launch "$i"
    _galera_wait_synced "$i" || return 1
  done
  _galera_wait_size "$nodes"
}

# galera_root I [client args...]: the command-line client as root over node I's socket.
galera_root() {
  local i=$1
  shift
  mariadb --no-defaults --socket="${GALERA_SOCKETS[i]}" --user=root "$@"
}

# stop_galera_node I: a clean shutdown (the node leaves the cluster), killed after 10 s.
stop_galera_node() {
  local i=$1 pid=${GALERA_PIDS[$1]:-}
  [ -n "$pid" ] || return 0
  stop_process "$pid" 10
  GALERA_PIDS[i]=""
  return 0
}

# start_galera_node I: node I joins the running cluster again and is waited for until Synced.
# With no other node running it starts a new cluster from its own data.
start_galera_node() {
  local i=$1 others
  [ -z "${GALERA_PIDS[i]:-}" ] || return 0
  others=$(_galera_running_count)
  if [ "$others" -eq 0 ]; then
    # Starting the cluster again from this node's data is what the caller asked for, even
    # if another node left later with newer writes.
    sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "${GALERA_DIRS[i]}/data/grastate.dat" 2>/dev/null || true
    _galera_launch "$i" --wsrep-new-cluster
  else
    _galera_launch "$i"
  fi
  _galera_wait_synced "$i" || return 1
  _galera_wait_size $((others + 1)) || return 1
  galera_enable_events
}

# galera_enable_events: enables, on every running node, the events that reached it by
# replication. An event is replicated like other DDL, but a node that applies it from another
# node marks it SLAVESIDE_DISABLED, so that only the node where it was created runs it; that
# node leaving would stop the event for the whole cluster. The venue's events decide inside
# their body which single node does the work (see db/catalogue-events.sql), so they are to be
# enabled everywhere: run this after db/load (start_galera_node runs it for a node that comes
# back). The change is made on each node alone (wsrep_on off for the session), as enabling it
# through replication would mark it SLAVESIDE_DISABLED again.
galera_enable_events() {
  local i statements
  for i in "${!GALERA_PIDS[@]}"; do
    [ -n "${GALERA_PIDS[i]}" ] || continue
    statements=$(galera_root "$i" --batch --raw --skip-column-names -e "
      SELECT CONCAT('ALTER EVENT \`', REPLACE(EVENT_SCHEMA, '\`', '\`\`'), '\`.\`',
                    REPLACE(EVENT_NAME, '\`', '\`\`'), '\` ENABLE;')
        FROM information_schema.EVENTS WHERE STATUS = 'SLAVESIDE_DISABLED'") || return 1
    [ -n "$statements" ] || continue
    printf 'SET SESSION wsrep_on = OFF;\n%s\n' "$statements" | galera_root "$i" || return 1
  done
}

# stop_private_galera: stops every node, the highest index first.
stop_private_galera() {
  local i
  for ((i = ${#GALERA_PIDS[@]} - 1; i >= 0; i--)); do
    stop_galera_node "$i"
  done
  return 0
}
