#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests of the server store: initdb in a temporary
# folder, a free port on 127.0.0.1 only, password authentication (scram-sha-256) with a
# password made for this cluster, removed again at the end.
#
#   scripts/pg-test-cluster.sh run [--durable] -- COMMAND [ARG...]
#       starts a cluster, runs COMMAND with ROF2_TEST_PG_URL and ROF2_TEST_PG_PASSWORD in its
#       environment, then stops the cluster and removes its folder, also when COMMAND fails or
#       the script is interrupted; ends with COMMAND's exit code. Without the PostgreSQL server
#       on the machine it says so on one line and runs COMMAND without a server (the server
#       tests then skip), or fails when ROF2_TEST_PG_REQUIRED=1 (CI). With ROF2_TEST_PG_URL
#       already set (a server of one's own) it starts nothing and runs COMMAND.
#   scripts/pg-test-cluster.sh start [--durable]
#       starts a cluster and prints the lines to eval in a shell:
#         eval "$(scripts/pg-test-cluster.sh start)"
#       (ROF2_TEST_PG_URL, ROF2_TEST_PG_PASSWORD and ROF2_TEST_PG_DIR, the cluster's folder).
#   scripts/pg-test-cluster.sh stop [DIR]
#       stops the cluster of DIR (default: $ROF2_TEST_PG_DIR) and removes its folder.
#
# --durable keeps the server's fsync on (the benchmark measures with it); the tests run
# without, since a throwaway cluster has nothing to keep after a crash.
# Run as root (CI, containers), the server runs as the unprivileged user nobody: initdb and
# postgres refuse to run as root. The folder is made in $TMPDIR (else /tmp).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
self="$here/$(basename "${BASH_SOURCE[0]}")"

say() { echo "pg-test-cluster: $*" >&2; }

# The server programs of the newest installed major version; Debian keeps them outside PATH.
find_bindir() {
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5,5 -n -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/postgres" ]; then
      echo "$d"
      return 0
    fi
  done
  return 1
}

# Commands that touch the cluster's files run as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$owner_uid" --regid="$owner_gid" --clear-groups \
      env -i PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$cluster" "$@"
  else
    "$@"
  fi
}

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Starts a cluster in a new folder; sets cluster, port, user and password.
start_cluster() {
  local durable=$1
  bindir=$(find_bindir) || return 3
  local base=${TMPDIR:-/tmp}
  owner_uid=$(id -u)
  owner_gid=$(id -g)
  if [ "$owner_uid" -eq 0 ]; then
    owner_uid=$(id -u nobody)
    owner_gid=$(id -g nobody)
    # nobody must reach the folder through every folder above it.
    if ! setpriv --reuid="$owner_uid" --regid="$owner_gid" --clear-groups test -x "$base"; then
      base=/tmp
    fi
  fi
  cluster=$(mktemp -d "$base/rof2-pg.XXXXXX") || return 1
  chmod 700 "$cluster"
  [ "$(id -u)" -ne 0 ] || chown "$owner_uid:$owner_gid" "$cluster"
  user=rof2test
  # 24 letters and digits: nothing a URL or a connection string would have to escape.
  password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24)
  (umask 077 && printf '%s\n' "$password" >"$cluster/pwfile")
  [ "$(id -u)" -ne 0 ] || chown "$owner_uid:$owner_gid" "$cluster/pwfile"
  if ! as_owner "$bindir/initdb" -D "$cluster/data" -U "$user" --pwfile="$cluster/pwfile" \
    --auth=scram-sha-256 --encoding=UTF8 --no-locale --no-sync >"$cluster/initdb.log" 2>&1; then
    cat "$cluster/initdb.log" >&2
    say "initdb failed"
    return 1
  fi
  rm -f "$cluster/pwfile"
  mkdir -p "$cluster/socket"
  [ "$(id -u)" -ne 0 ] || chown "$owner_uid:$owner_gid" "$cluster/socket"
  local fsync=off
  [ "$durable" -eq 0 ] || fsync=on
  local attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    port_busy "$port" && continue
    # Only 127.0.0.1 and a socket in the cluster's own folder (mode 700): no other user of
    # the machine reaches it, and the password is asked on both.
    if as_owner "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$cluster/socket -c fsync=$fsync -c full_page_writes=$fsync -c max_connections=200" \
      start >/dev/null 2>&1; then
      return 0
    fi
    # Another program may have taken the port in between; anything else is reported.
    grep -q 'could not bind\|Address already in use' "$cluster/server.log" 2>/dev/null || break
  done
  cat "$cluster/server.log" >&2 2>/dev/null || true
  say "the server did not start"
  return 1
}

stop_cluster() { # folder
  local dir=$1
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  local bin
  if [ -f "$dir/data/postmaster.pid" ] && bin=$(find_bindir); then
    if [ "$(id -u)" -eq 0 ]; then
      owner_uid=$(stat -c %u "$dir")
      owner_gid=$(stat -c %g "$dir")
    fi
    cluster=$dir
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

exports() {
  printf 'export ROF2_TEST_PG_URL=%q\n' "postgresql://127.0.0.1:$port/postgres?user=$user"
  printf 'export ROF2_TEST_PG_PASSWORD=%q\n' "$password"
  printf 'export ROF2_TEST_PG_DIR=%q\n' "$cluster"
}

missing_server() {
  say "no PostgreSQL server here (postgresql-15, scripts/install-deps.sh installs it): $1"
}

mode=${1:-}
[ $# -gt 0 ] && shift
durable=0
case "$mode" in
  run)
    if [ "${1:-}" = --durable ]; then durable=1; shift; fi
    [ "${1:-}" = -- ] && shift
    [ $# -gt 0 ] || { say "run: no command given"; exit 2; }
    if [ -n "${ROF2_TEST_PG_URL:-}" ]; then
      # A server of the developer's own was given: the tests make their databases there.
      say "using the server given in ROF2_TEST_PG_URL; no cluster started"
      exec "$@"
    fi
    cluster=
    trap 'stop_cluster "$cluster"' EXIT
    child=
    # A signal ends the command too (with TERM: a command started in the background ignores
    # INT), then the trap above removes the server.
    trap '[ -z "$child" ] || { kill -TERM "$child"; wait "$child"; } 2>/dev/null; exit 130' INT
    trap '[ -z "$child" ] || { kill -TERM "$child"; wait "$child"; } 2>/dev/null; exit 143' TERM
    rc=0
    start_cluster "$durable" || rc=$?
    if [ "$rc" -eq 3 ] && [ "${ROF2_TEST_PG_REQUIRED:-0}" = 1 ]; then
      missing_server "required here (ROF2_TEST_PG_REQUIRED=1)"
      exit 1
    elif [ "$rc" -eq 3 ]; then
      missing_server "the server-store tests skip"
      unset ROF2_TEST_PG_URL ROF2_TEST_PG_PASSWORD
      "$@"
      exit
    elif [ "$rc" -ne 0 ]; then
      exit 1
    fi
    eval "$(exports)"
    say "server on 127.0.0.1:$port (folder $cluster), removed at the end"
    # Not exec: the trap has to stop the server after the command. In the background and
    # waited for, so that a signal to this script is handled at once.
    "$@" &
    child=$!
    rc=0
    wait "$child" || rc=$?
    child=
    exit "$rc"
    ;;
  start)
    if [ "${1:-}" = --durable ]; then durable=1; shift; fi
    cluster=
    trap 'stop_cluster "$cluster"' EXIT
    rc=0
    start_cluster "$durable" || rc=$?
    if [ "$rc" -eq 3 ]; then
      missing_server "no cluster started"
      exit 3
    elif [ "$rc" -ne 0 ]; then
      exit 1
    fi
    exports
    say "server on 127.0.0.1:$port; stop it with: $self stop $cluster"
    trap - EXIT
    ;;
  stop)
    dir=${1:-${ROF2_TEST_PG_DIR:-}}
    [ -n "$dir" ] || { say "stop: which cluster? (folder, or ROF2_TEST_PG_DIR)"; exit 2; }
    # Only a folder this script made.
    case "$(basename "$dir")" in
      rof2-pg.*) ;;
      *) say "stop: $dir is not a test cluster's folder"; exit 2 ;;
    esac
    stop_cluster "$dir"
    ;;
  *)
    sed -n '2,23p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
