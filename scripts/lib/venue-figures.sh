# shellcheck shell=bash
# Functions that measure a venue evening (scripts/venue-sim): the database servers' statements
# from their slow logs (every statement, with the time the server took), their status counters
# and processor time, and the room players' processor time and memory. The servers are those of
# the arrays DB_SOCKETS, DB_SLOW_LOGS and DB_PIDS (one entry per server). Source
# private-mariadb.sh first.

db_client() { # INDEX [client args...]
  local index=$1
  shift
  mariadb --no-defaults --socket="${DB_SOCKETS[$index]}" --user=root -N -B "$@"
}

# ticks PID: processor time of a process so far, in clock ticks (0 once it is gone).
ticks() {
  local fields
  read -r -a fields <"/proc/$1/stat" 2>/dev/null || {
    echo 0
    return
  }
  echo $((fields[13] + fields[14]))
}

# server_counters INDEX: "questions queries connections player_connections" of server INDEX so
# far (empty when it does not answer).
server_counters() {
  db_client "$1" -e "SELECT
    (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'QUESTIONS'),
    (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'QUERIES'),
    (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'CONNECTIONS'),
    (SELECT COALESCE(SUM(TOTAL_CONNECTIONS), 0) FROM performance_schema.accounts
      WHERE USER = 'roomplayer_venue')" 2>/dev/null || true
}

# snapshot_figures OUT WHEN PLAYER_PID...: the counters at WHEN ("begin" or "end") into OUT.
snapshot_figures() {
  local out=$1 when=$2 i pid
  shift 2
  date +%s.%N >"$out/time-$when"
  for i in "${!DB_SOCKETS[@]}"; do
    server_counters "$i" >"$out/counters-$when-$i"
    ticks "${DB_PIDS[$i]}" >"$out/db-ticks-$when-$i"
    [ "$when" = begin ] && stat -c %s "${DB_SLOW_LOGS[$i]}" >"$out/slow-offset-$i"
  done
  for pid in "$@"; do echo "$pid $(ticks "$pid")"; done >"$out/room-ticks-$when"
}
begin_figures() { snapshot_figures "$1" begin "${@:2}"; }
end_figures() { snapshot_figures "$1" end "${@:2}"; }

# sample_figures OUT PLAYER_PID...: the connections open at each server and each player's
# resident memory, appended to OUT/db-samples ("time connections...") and OUT/rss-samples.
sample_figures() {
  local out=$1 i pid key value rest line
  shift
  line=$(date +%s)
  for i in "${!DB_SOCKETS[@]}"; do
    line+=" $(db_client "$i" -e "SELECT VARIABLE_VALUE - 1 FROM information_schema.GLOBAL_STATUS
      WHERE VARIABLE_NAME = 'THREADS_CONNECTED'" 2>/dev/null || echo 0)"
  done
  echo "$line" >>"$out/db-samples"
  for pid in "$@"; do
    while read -r key value rest; do
      [ "$key" = VmRSS: ] && echo "$pid $value"
    done <"/proc/$pid/status" 2>/dev/null || true
  done >>"$out/rss-samples"
}

# read_slow_log FILE OFFSET: the statements logged after byte OFFSET, one line each: the
# account, the statement's name (a procedure's name for a CALL, else its first word and table)
# and the seconds the server took.
read_slow_log() {
  tail -c +"$(($2 + 1))" "$1" | awk '
    /^# User@Host: / { user = $3; sub(/\[.*/, "", user); next }
    /^# Query_time: / { seconds = $3; pending = 1; next }
    /^#/ || /^SET timestamp=/ || /^use / { next }
    pending {
      pending = 0
      statement = $0
      if (toupper(substr(statement, 1, 5)) == "CALL ") {
        name = substr(statement, 6); sub(/\(.*/, "", name); gsub(/`/, "", name)
      } else if (toupper($1) == "INSERT" || toupper($1) == "UPDATE" || toupper($1) == "DELETE") {
        name = toupper($1) " " ($2 == "INTO" || $2 == "FROM" ? $3 : $2)
      } else {
        name = toupper($1)
      }
      print user "\t" name "\t" seconds
    }'
}

# statement_table CALLS SECONDS: per account and statement: count, per second, p50, p99 and
# maximum in milliseconds, from the lines of read_slow_log.
statement_table() {
  sort -t $'\t' -k1,1 -k2,2 -k3,3g "$1" | awk -F '\t' -v span="$2" '
    function flush() {
      if (n == 0) return
      p50 = v[int((n - 1) * 0.50) + 1]; p99 = v[int((n - 1) * 0.99) + 1]
      printf "%s\t%s\t%d\t%.2f\t%.2f\t%.2f\t%.2f\n", key_user, key_name, n, n / span,
        p50 * 1000, p99 * 1000, v[n] * 1000
      n = 0
    }
    $1 != key_user || $2 != key_name { flush(); key_user = $1; key_name = $2 }
    { v[++n] = $3 }
    END { flush() }'
}

# report_evening OUT ROOMS MINUTES: prints the evening's figures and writes OUT/summary (one
# line: rooms, seconds, procedure calls per second, player connections per minute, server
# processor %, questions per second, queries per second, mean player processor %, mean player
# memory in MiB, failure lines, failed requests) and OUT/procedures (statement_table's lines of
# the player's account).
report_evening() {
  local out=$1 rooms=$2 minutes=$3 i
  local began ended span hz
  began=$(cat "$out/time-begin")
  ended=$(cat "$out/time-end")
  span=$(awk -v b="$began" -v e="$ended" 'BEGIN { printf "%.1f", e - b }')
  hz=$(getconf CLK_TCK)
  statement_table "$out/calls" "$span" >"$out/statements"
  awk -F '\t' '$1 == "roomplayer_venue"' "$out/statements" | sort -t $'\t' -k3,3nr >"$out/procedures"

  # Server counters summed over the servers that answered at both ends.
  local totals
  totals=$(for i in "${!DB_SOCKETS[@]}"; do
    paste -d ' ' "$out/counters-begin-$i" "$out/counters-end-$i" 2>/dev/null
  done | awk 'NF == 8 { q += $5 - $1; a += $6 - $2; c += $7 - $3; p += $8 - $4 }
    END { printf "%d %d %d %d", q, a, c, p }')
  local db_ticks=0
  for i in "${!DB_SOCKETS[@]}"; do
    db_ticks=$((db_ticks + $(cat "$out/db-ticks-end-$i") - $(cat "$out/db-ticks-begin-$i")))
  done
  local calls failures failed
  calls=$(awk -F '\t' '{ n += $3 } END { print n + 0 }' "$out/procedures")
  failures=$(wc -l <"$out/failure-lines")
  failed=$(wc -l <"$out/request-failures")

  echo
  echo "venue-sim: $rooms rooms, sessions of $minutes minutes, $span s measured," \
    "${#DB_SOCKETS[@]} database server(s), $(nproc) cores"
  echo
  echo "database: statements of the room players' account, as the server timed them"
  printf '  %-22s %8s %8s %8s %8s %8s\n' procedure calls "per s" "p50 ms" "p99 ms" "max ms"
  awk -F '\t' '{ printf "  %-22s %8d %8.2f %8.2f %8.2f %8.2f\n", $2, $3, $4, $5, $6, $7 }' \
    "$out/procedures"
  echo "database: statements of the venue's other systems (cashier, tablets' back end, this script)"
  awk -F '\t' '$1 != "roomplayer_venue" {
    printf "  %-22s %8d %8.2f %8.2f %8.2f %8.2f\n", $2, $3, $4, $5, $6, $7 }' "$out/statements"
  read -r questions queries connections player_connections <<<"$totals"
  local db_pct connected
  db_pct=$(awk -v t="$db_ticks" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.1f", 100 * t / hz / s }')
  connected=$(awk '{ n++; c = 0; for (i = 2; i <= NF; i++) c += $i; sum += c; if (c > m) m = c }
    END { if (n) printf "mean %.1f, max %d", sum / n, m }' "$out/db-samples")
  echo "database: connections opened per minute: $(awk -v c="$player_connections" -v s="$span" \
    'BEGIN { printf "%.1f", c * 60 / s }') by the players, $(awk -v c="$connections" \
    -v p="$player_connections" -v s="$span" 'BEGIN { printf "%.1f", (c - p) * 60 / s }') in all others"
  echo "database: connections open at once: $connected"
  echo "database: questions per second $(awk -v q="$questions" -v s="$span" \
    'BEGIN { printf "%.1f", q / s }'), statements per second with those inside procedures" \
    "$(awk -v q="$queries" -v s="$span" 'BEGIN { printf "%.1f", q / s }')"
  echo "database: processor $db_pct % of one core"

  echo
  echo "rooms:"
  printf '  %-5s %9s %7s %6s %7s %8s %9s\n' room requests failed songs "cpu %" "rss MiB" failures
  local n pid t0 t1 rss req fail plays lines sum_cpu=0 sum_rss=0
  for n in $(seq 1 "$rooms"); do
    read -r pid t0 < <(sed -n "${n}p" "$out/room-ticks-begin")
    t1=$(awk -v p="$pid" '$1 == p { print $2 }' "$out/room-ticks-end")
    rss=$(awk -v p="$pid" '$1 == p && $2 > m { m = $2 } END { printf "%d", m / 1024 }' \
      "$out/rss-samples")
    req=$(cat "$out/requests-$n" 2>/dev/null || echo 0)
    fail=$(grep -c "^[0-9:]* room $n:" "$out/request-failures" || true)
    plays=$(awk -v r="$n" '$1 == r { print $2 }' "$out/plays")
    lines=$(grep -c "^room $n: " "$out/failure-lines" || true)
    local cpu
    cpu=$(awk -v a="$t0" -v b="${t1:-$t0}" -v hz="$hz" -v s="$span" \
      'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }')
    printf '  %-5s %9s %7s %6s %7s %8s %9s\n' "$n" "$req" "$fail" "$plays" "$cpu" "$rss" "$lines"
    sum_cpu=$(awk -v a="$sum_cpu" -v b="$cpu" 'BEGIN { print a + b }')
    sum_rss=$((sum_rss + rss))
  done
  echo
  local tally counted
  tally=$(($(cat "$out/tally-end") - $(cat "$out/tally-begin")))
  counted=$(awk -F '\t' '$1 == "roomplayer_venue" && $2 == "SavePopularSong" { n++ }
    END { print n + 0 }' "$out/calls")
  echo "plays counted once: the tally grew by $tally for $counted play counts the servers ran:" \
    "$([ "$tally" -eq "$counted" ] && echo yes || echo no)"
  echo "sessions ended: $((rooms - $(cat "$out/rooms-active"))) of $rooms rooms not active in the" \
    "database at the end"
  echo
  if [ -f "$out/node-stopped" ]; then
    echo "database node 1 stopped at $(date -d "@$(cat "$out/node-stopped")" +%T) and started" \
      "again at $(date -d "@$(cat "$out/node-started")" +%T); rooms 2, 5, 8, ... use it"
  fi
  echo "failure lines of the activity logs: $failures; by room, the first and the last:"
  awk '{ room = $1 " " $2; n[room]++; if (!(room in first)) { first[room] = $0; order[++k] = room }
         last[room] = $0 }
    END { for (i = 1; i <= k; i++) { r = order[i]; printf "  %s lines\n    %s\n", n[r], first[r]
            if (n[r] > 1) printf "    %s\n", last[r] } }' "$out/failure-lines"
  echo "failure lines of the activity logs by their text:"
  sed -E 's/^room [0-9]+: \*[0-9:]+ =>//' "$out/failure-lines" | sort | uniq -c | sort -rn |
    sed 's/^/  /'
  echo "requests without an answer: $failed"
  sed 's/^/  /' "$out/request-failures"

  awk -v r="$rooms" -v s="$span" -v c="$calls" -v pc="$player_connections" -v d="$db_pct" \
    -v q="$questions" -v a="$queries" -v cpu="$sum_cpu" -v rss="$sum_rss" -v f="$failures" \
    -v x="$failed" 'BEGIN { printf "%d\t%.1f\t%.2f\t%.1f\t%.1f\t%.1f\t%.1f\t%.2f\t%d\t%d\t%d\n",
      r, s, c / s, pc * 60 / s, d, q / s, a / s, cpu / r, rss / r, f, x }' >"$out/summary"
}

# write_scaling_doc DOCS MINUTES OUT...: the figures of the evenings in the folders OUT (one per
# number of rooms, smallest first) as tables and two plots (DOCS/scaling-load.png,
# DOCS/scaling-latency.png) between the venue-sim markers of DOCS/scaling.md; the rest of that
# file stays as it is.
write_scaling_doc() {
  local docs=$1 minutes=$2 out
  shift 2
  local work largest=${!#}
  work=$(mktemp -d)
  for out in "$@"; do cat "$out/summary"; done >"$work/summary"
  # Procedures by calls at the largest size; one gnuplot block per procedure.
  local procedures
  procedures=$(cut -f 2 "$largest/procedures" | head -n 7)
  local name
  for name in $procedures; do
    echo "# $name"
    for out in "$@"; do
      awk -F '\t' -v n="$name" -v r="$(cut -f 1 "$out/summary")" \
        '$2 == n { print r, $4, $5, $6 }' "$out/procedures"
    done
    printf '\n\n'
  done >"$work/latency.dat"

  gnuplot <<GNUPLOT
set terminal pngcairo size 900,520 font "DejaVu Sans,10" noenhanced
set output "$docs/scaling-load.png"
set title 'The database under a venue of rooms ($minutes-minute sessions)'
set xlabel 'rooms'
set ylabel 'per second / per minute'
set y2label 'processor, % of one core'
set ytics nomirror
set y2tics
set key top left
set grid
plot "$work/summary" using 1:3 with linespoints lw 2 title 'procedure calls per second', \
     '' using 1:4 with linespoints lw 2 title 'connections opened per minute (players)', \
     '' using 1:7 with linespoints lw 2 title 'statements per second (with those inside procedures)', \
     '' using 1:5 axes x1y2 with linespoints lw 2 dt 2 title 'database server processor (right axis)'
set output "$docs/scaling-latency.png"
set title 'Procedure latency as the server timed it: p99 (solid) and p50 (dashed)'
unset y2label
unset y2tics
set ylabel 'milliseconds'
set logscale y
set key top left
names = "$(echo "$procedures" | tr '\n' ' ')"
plot for [i=0:words(names)-1] "$work/latency.dat" index i using 1:4 with linespoints lw 2 lc i+1 \
       title word(names, i+1), \
     for [i=0:words(names)-1] "$work/latency.dat" index i using 1:3 with lines lw 1 dt 2 lc i+1 notitle
GNUPLOT

  local block=$work/block.md
  {
    echo "## Measured (\`scripts/venue-sim --sizes\`)"
    echo
    echo "Written by \`scripts/venue-sim --sizes \"$(cut -f 1 "$work/summary" | tr '\n' ' ' |
      sed 's/ $//')\" $minutes\` on $(date -u +%Y-%m-%d); rerun it to replace this part."
    echo "Machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
      "Linux $(uname -r), MariaDB server $(dpkg-query -W -f='${Version}' mariadb-server 2>/dev/null)."
    echo "The database server, the room players and their guests' scripts all share these cores."
    echo
    echo "![The database's load against the number of rooms](scaling-load.png)"
    echo
    echo "| rooms | procedure calls/s | per room | player connections opened/min | database processor, % of a core | questions/s | statements/s with those in procedures | player processor, % of a core (mean) | player memory, MiB (mean of maxima) | failure lines | requests unanswered |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    awk -F '\t' '{ printf "| %d | %.1f | %.2f | %.1f | %.1f | %.1f | %.1f | %.1f | %d | %d | %d |\n",
      $1, $3, $3 / $1, $4, $5, $6, $7, $8, $9, $10, $11 }' "$work/summary"
    echo
    echo "![Procedure latency against the number of rooms](scaling-latency.png)"
    echo
    printf '| procedure |'
    for out in "$@"; do printf ' %s rooms: calls/s, p50, p99 ms |' "$(cut -f 1 "$out/summary")"; done
    echo
    printf '|---|'
    for out in "$@"; do printf -- '---|'; done
    echo
    for name in $(cut -f 2 "$largest/procedures"); do
      printf '| %s |' "$name"
      for out in "$@"; do
        awk -F '\t' -v n="$name" '$2 == n { printf " %.2f, %.2f, %.2f |", $4, $5, $6; found = 1 }
          END { if (!found) printf " - |" }' "$out/procedures"
      done
      echo
    done
    if [ -f "$largest/connection-cost" ]; then
      echo
      echo "After the evening of $(cut -f 1 "$largest/summary") rooms, on the same server:"
      echo
      echo '```'
      cat "$largest/connection-cost"
      echo '```'
    fi
  } >"$block"

  local doc=$docs/scaling.md
  [ -f "$doc" ] || echo "# Scaling" >"$doc"
  grep -q '<!-- venue-sim:begin -->' "$doc" ||
    printf '\n<!-- venue-sim:begin -->\n<!-- venue-sim:end -->\n' >>"$doc"
  awk -v block="$block" '
    /<!-- venue-sim:begin -->/ { print; while ((getline line < block) > 0) print line; skip = 1; next }
    /<!-- venue-sim:end -->/ { skip = 0 }
    !skip' "$doc" >"$work/scaling.md"
  cat "$work/scaling.md" >"$doc"
  rm -rf "$work"
  echo "venue-sim: wrote $doc" >&2
}

# connection_cost OUT: what a connection opened per call costs the server beside a call on an
# open connection, measured on server 0 with the players' account: 2000 calls of the status
# poll ("CekRoom_id(1)") one after another, each on a new connection, then all on one. Prints
# the wall time and the server's processor time per call of both.
connection_cost() {
  local out=$1 detach seconds ticks0 ticks1 began hz
  hz=$(getconf CLK_TCK)
  (umask 077 && printf '[client]\nuser=roomplayer_venue\npassword=%s\nhost=127.0.0.1\nport=%s\n' \
    "${ROOMPLAYER_DB_PASSWORD:-Kr40ke-R00m-Pl4yer-V3nue-Acc3ss-2026!}" \
    "$(db_client 0 -e 'SELECT @@port')" >"$out/player.cnf")
  echo "database: a call on a connection of its own beside a call on an open connection" \
    "(2000 status polls one after another):"
  for detach in 1 0; do
    ticks0=$(ticks "${DB_PIDS[0]}")
    began=$(date +%s.%N)
    mariadb-slap --defaults-extra-file="$out/player.cnf" --create-schema=karaoke \
      --concurrency=1 --number-of-queries=2000 --detach=$detach \
      --query='CALL CekRoom_id(1)' >/dev/null
    seconds=$(awk -v b="$began" -v e="$(date +%s.%N)" 'BEGIN { print e - b }')
    ticks1=$(ticks "${DB_PIDS[0]}")
    awk -v s="$seconds" -v t="$((ticks1 - ticks0))" -v hz="$hz" -v d="$detach" 'BEGIN {
      printf "  %-26s %6.3f ms a call, server processor %6.3f ms a call\n",
        d ? "a connection each:" : "one open connection:", s * 1000 / 2000, t * 1000 / hz / 2000 }'
  done
  rm -f "$out/player.cnf"
}
