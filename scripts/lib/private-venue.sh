# shellcheck shell=bash
# A private venue on loopback for the tests, benchmarks, demo and simulations: the venue's
# database server with the reference venue database loaded (catalogue "karaoke"), and a sound
# server with two null sinks (room_a, room_b). Source this file.
#
#   start_private_venue DIR [OPTION...] [-- MARIADBD_OPTION...]
#     --demo PC        loads the demo data, its room registered for the computer name PC
#     --sql FILE       runs FILE as root against the server after the load (repeatable)
#     --galera NODES   the database as a Galera cluster of NODES nodes (see private-galera.sh)
#     --no-pulseaudio  no sound server of its own: the rooms play into the desktop's
#     --quiet          the loader's messages are not shown
#   stop_private_venue   stops what start_private_venue started; safe to call twice
#
# The database lies under DIR/mariadb and the sound server under DIR/pulse. Both are stopped
# when the script exits, also when starting fails half way. Sets what private-mariadb.sh (or
# private-galera.sh) and private-pulseaudio.sh set, and exports ROOMPLAYER_TEST_DB_PORT,
# ROOMPLAYER_TEST_DB_SOCKET and ROOMPLAYER_TEST_DB_CATALOGUE for the test and benchmark programs.
# The load also makes the controllers' account (the web controller's) with a fresh random
# password in DIR/controller-password (mode 600), and exports ROOMWEB_TEST_DB_USER and
# ROOMWEB_TEST_DB_PASSWORD_FILE for the programs that log in with it.
. "$(dirname "${BASH_SOURCE[0]}")/private-galera.sh"
. "$(dirname "${BASH_SOURCE[0]}")/private-pulseaudio.sh"

start_private_venue() {
  local dir=$1 demo=() sql=() nodes=0 pulseaudio=true quiet=false root file
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --demo) demo=(--demo "$2") && shift 2 ;;
      --sql) sql+=("$2") && shift 2 ;;
      --galera) nodes=$2 && shift 2 ;;
      --no-pulseaudio) pulseaudio=false && shift ;;
      --quiet) quiet=true && shift ;;
      --) shift && break ;;
      *)
        echo "start_private_venue: unknown option '$1'" >&2
        return 2
        ;;
    esac
  done
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  at_exit stop_private_venue
  if [ "$nodes" -gt 0 ]; then
    start_private_galera "$dir/mariadb" "$nodes" "$@" || return 1
  else
    start_private_mariadb "$dir/mariadb" "$@" || return 1
  fi
  if $pulseaudio; then
    start_private_pulseaudio "$dir/pulse" || return 1
  fi
  local controller_user=roomweb_venue controller_password_file=$dir/controller-password
  (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$controller_password_file" &&
    echo >>"$controller_password_file") || return 1
  local load=(bash "$root/db/load" --catalogue karaoke "${demo[@]}"
    --controller-user "$controller_user" --controller-password-file "$controller_password_file"
    -- --socket="$MARIADB_SOCKET" --user=root)
  if $quiet; then
    "${load[@]}" >/dev/null 2>&1 || return 1
  else
    "${load[@]}" || return 1
  fi
  for file in "${sql[@]}"; do
    mariadb_root --batch <"$file" || return 1
  done
  export ROOMPLAYER_TEST_DB_PORT=$MARIADB_PORT ROOMPLAYER_TEST_DB_SOCKET=$MARIADB_SOCKET
  export ROOMPLAYER_TEST_DB_CATALOGUE=karaoke
  export ROOMWEB_TEST_DB_USER=$controller_user ROOMWEB_TEST_DB_PASSWORD_FILE=$controller_password_file
}

stop_private_venue() {
  stop_private_pulseaudio
  stop_private_galera
  stop_private_mariadb
}
