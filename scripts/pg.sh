# A private PostgreSQL 15 cluster for the tests and the demo. Sourced, not run.
#
#   vexa3_pg_start DIR [keep]   create (or reuse with "keep") and start a cluster whose
#                               state lives in DIR; exports VEXA3_TEST_PG* for the tests
#   vexa3_pg_stop               stop the cluster started last; without "keep" its data go
#   vexa3_pg_point_settings INI [STORED]  write the [Database] keys of a settings file
#                           for it; STORED is the UserPassword value to write (the
#                           sealed form), else the clear password
#
# The cluster listens on 127.0.0.1 only, on a free port, encoding UTF8 with the C.UTF-8
# collation (a UTF-8 character type, so ILIKE and lower() fold Cyrillic). The application
# role logs in with a SCRAM password that this script generates; it is kept in DIR
# (mode 0600) so that a kept cluster can be reached again, and is never committed.
#
# Databases: "VEXA" (schema and demo data, what run.sh points the program at) and two
# templates the tests copy a database of their own from: vexa3_tpl_schema (the schema
# only) and vexa3_tpl_demo (schema and demo data). A test that needs no tables at all
# copies template0.

VEXA3_PG_BIN=${VEXA3_PG_BIN:-/usr/lib/postgresql/15/bin}
VEXA3_PG_USER=vexa3

# Runs a command as the cluster's operating-system owner (postgres when we are root).
vexa3_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Whether the owner can create and enter DIR (root's home, for one, is closed to it).
vexa3_pg_dir_usable() {
  local dir=$1
  mkdir -p "$dir" 2>/dev/null || return 1
  [ "$(id -u)" -ne 0 ] && return 0
  runuser -u postgres -- test -x "$dir" 2>/dev/null
}

vexa3_pg_psql() {
  # Local administration goes over the Unix socket in the data folder, as the owner.
  vexa3_pg_as_owner psql -X -q -v ON_ERROR_STOP=1 -h "$VEXA3_PG_SOCKDIR" -p "$VEXA3_PG_PORT" \
    -U postgres "$@"
}

# A port nobody listens on; the start below tries another one if it is taken meanwhile.
vexa3_pg_free_port() {
  local port tries=0
  while [ $tries -lt 200 ]; do
    port=$((20000 + RANDOM % 40000))
    if ! ss -Hltn "sport = :$port" 2>/dev/null | grep -q .; then
      echo "$port"
      return 0
    fi
    tries=$((tries + 1))
  done
  return 1
}

# Stops a postmaster left running in DATA by a run that was killed.
vexa3_pg_stop_stale() {
  local data=$1 pid
  [ -f "$data/postmaster.pid" ] || return 0
  pid=$(head -n1 "$data/postmaster.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    vexa3_log "stopping a stale PostgreSQL cluster (pid $pid)"
    vexa3_pg_as_owner "$VEXA3_PG_BIN/pg_ctl" -D "$data" -m immediate -w -t 20 stop >/dev/null 2>&1 ||
      kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$data/postmaster.pid"
}

vexa3_pg_start() {
  local dir=$1 keep=${2:-}
  local root="$VEXA3_ROOT"
  [ -n "$root" ] || root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd)

  # The cluster's files must be reachable by the postgres account; a checkout below a
  # closed folder keeps them in /var/tmp instead, under a name derived from DIR.
  local data="$dir/data"
  if [ -z "$keep" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    # A throw-away cluster lives in memory: creating a database per test is
    # twice as fast there.
    data="/dev/shm/vexa3-pg-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)/data"
    mkdir -p "$(dirname "$data")"
  elif ! vexa3_pg_dir_usable "$dir"; then
    data="/var/tmp/vexa3-pg-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)/data"
    mkdir -p "$(dirname "$data")"
  fi
  VEXA3_PG_DATA=$data
  VEXA3_PG_SOCKDIR=$data
  VEXA3_PG_KEEP=$keep
  VEXA3_PG_STATE=$dir

  vexa3_pg_stop_stale "$data"
  if [ -z "$keep" ] || [ ! -f "$data/PG_VERSION" ] || [ ! -s "$dir/password" ]; then
    rm -rf "$data"
    mkdir -p "$data"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$data"
    chmod 0700 "$data"
    (umask 077; head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$dir/password")
    vexa3_log "creating a PostgreSQL cluster in $data"
    vexa3_pg_as_owner "$VEXA3_PG_BIN/initdb" -D "$data" -U postgres --encoding=UTF8 \
      --locale=C.UTF-8 --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      return 1
    }
    VEXA3_PG_FRESH=1
  else
    VEXA3_PG_FRESH=
  fi

  # Start on a free port; another process may take the port between the check and the
  # bind, so a failed start is retried on a new one.
  # The log lies beside the data, where the postgres account can reach it.
  local port tries=0 logf="$(dirname "$data")/server.log" fast=""
  # A throw-away test cluster need not survive a power cut; a kept one must.
  [ -z "$keep" ] && fast="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  while :; do
    port=$(vexa3_pg_free_port) || { vexa3_log "no free port for PostgreSQL"; return 1; }
    [ "$(id -u)" -eq 0 ] && { touch "$logf"; chown postgres: "$logf"; }
    if vexa3_pg_as_owner "$VEXA3_PG_BIN/pg_ctl" -D "$data" -l "$logf" -w -t 60 \
      -o "-p $port -c listen_addresses=127.0.0.1 -k $data -c max_connections=200 $fast" \
      start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ $tries -ge 5 ]; then
      vexa3_log "PostgreSQL did not start; its log:"
      tail -n 30 "$logf" >&2
      return 1
    fi
    vexa3_pg_stop_stale "$data"
  done
  VEXA3_PG_PORT=$port
  echo "$port" >"$dir/port"
  echo "$data" >"$dir/datadir"

  local password
  password=$(cat "$dir/password")
  if [ -n "$VEXA3_PG_FRESH" ]; then
    vexa3_pg_setup "$root" "$password" || { vexa3_pg_stop; return 1; }
  else
    # A kept cluster gets what a newer checkout gives the reports, and the tables the
    # program made since.
    vexa3_pg_report_role "$root" VEXA || { vexa3_pg_stop; return 1; }
    vexa3_pg_plain_role "$password" || { vexa3_pg_stop; return 1; }
  fi

  export VEXA3_TEST_PGHOST=127.0.0.1
  export VEXA3_TEST_PGPORT=$port
  export VEXA3_TEST_PGUSER=$VEXA3_PG_USER
  export VEXA3_TEST_PGPASSWORD=$password
  export VEXA3_TEST_PGDATABASE=VEXA
  export VEXA3_TEST_PGSTATE=$dir
  vexa3_log "PostgreSQL listens on 127.0.0.1:$port"
}

# Gives the report role its rights in database DB (db/report_role.sql, as the owner).
vexa3_pg_report_role() {
  local root=$1 db=$2
  vexa3_pg_psql -d "$db" -v app_role="$VEXA3_PG_USER" -f - <"$root/db/report_role.sql" >/dev/null
}

# A second log-on role for the tests, with the same password and without the grant of the
# report role: a workstation whose site did not give it that grant. A test gives it rights on
# its own database.
vexa3_pg_plain_role() {
  local password=$1
  vexa3_pg_psql -d postgres -v pw="$password" -v role="${VEXA3_PG_USER}_noreport" <<'SQL'
SET password_encryption = 'scram-sha-256';
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'role', :'pw')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'role') \gexec
SQL
}

# Creates the role, the demo database and the templates of a new cluster.
vexa3_pg_setup() {
  local root=$1 password=$2
  # The password reaches psql through a variable, so it never shows in a process list.
  vexa3_pg_psql -d postgres -v pw="$password" -v role="$VEXA3_PG_USER" <<'SQL' || return 1
SET password_encryption = 'scram-sha-256';
CREATE ROLE :"role" LOGIN CREATEDB PASSWORD :'pw';
-- The title line names the standby the server replicates to; the server shows a
-- standby's address only to roles that may read the statistics of all sessions.
GRANT pg_read_all_stats TO :"role";
SQL
  vexa3_pg_plain_role "$password" || return 1
  local db
  for db in vexa3_tpl_schema vexa3_tpl_demo VEXA; do
    vexa3_pg_psql -d postgres -c "CREATE DATABASE \"$db\" OWNER $VEXA3_PG_USER TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'" || return 1
    # The files are loaded as the application role so that it owns every object.
    vexa3_pg_psql -d "$db" -c "SET ROLE $VEXA3_PG_USER" -f - <"$root/db/schema.sql" >/dev/null || return 1
    if [ "$db" != vexa3_tpl_schema ]; then
      vexa3_pg_psql -d "$db" -c "SET ROLE $VEXA3_PG_USER" -f - <"$root/db/demo.sql" >/dev/null || return 1
    fi
    vexa3_pg_report_role "$root" "$db" || return 1
  done
  vexa3_pg_psql -d postgres -c "ALTER DATABASE vexa3_tpl_schema IS_TEMPLATE true" \
    -c "ALTER DATABASE vexa3_tpl_demo IS_TEMPLATE true" || return 1
}

vexa3_pg_stop() {
  [ -n "${VEXA3_PG_DATA:-}" ] || return 0
  # A standby a test left running goes first.
  [ -f "$(dirname "$VEXA3_PG_DATA")/standby/postmaster.pid" ] && vexa3_pg_stop_stale "$(dirname "$VEXA3_PG_DATA")/standby"
  if [ -f "$VEXA3_PG_DATA/postmaster.pid" ]; then
    vexa3_pg_as_owner "$VEXA3_PG_BIN/pg_ctl" -D "$VEXA3_PG_DATA" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      vexa3_pg_stop_stale "$VEXA3_PG_DATA"
  fi
  if [ -z "${VEXA3_PG_KEEP:-}" ]; then
    rm -rf "$VEXA3_PG_DATA"
    case "$VEXA3_PG_DATA" in /dev/shm/vexa3-pg-*) rm -rf "$(dirname "$VEXA3_PG_DATA")" ;; esac
  fi
  VEXA3_PG_DATA=
}

# vexa3_pg_admin DIR [psql arguments]: runs psql as the cluster's owner on the "postgres"
# database of the cluster started with vexa3_pg_start DIR (from another shell too).
vexa3_pg_admin() {
  local dir=$1 data port
  shift
  data=$(cat "$dir/datadir") && port=$(cat "$dir/port") || return 1
  VEXA3_PG_SOCKDIR=$data VEXA3_PG_PORT=$port vexa3_pg_psql -d postgres "$@"
}

# vexa3_pg_standby_start DIR / vexa3_pg_standby_stop DIR: a streaming standby of the
# cluster started with vexa3_pg_start DIR (from another shell too), made with pg_basebackup
# beside its data. It connects over TCP, so the primary shows its client address. Its
# replication slot keeps the primary's WAL from the base backup on until the standby has
# it: a busy primary (tests creating and dropping databases checkpoint all the time)
# would otherwise remove a segment the standby still needs, and the standby would never
# stream.
VEXA3_PG_STANDBY_SLOT=vexa3_standby
vexa3_pg_standby_start() {
  local dir=$1 data port password standby
  data=$(cat "$dir/datadir") && port=$(cat "$dir/port") && password=$(cat "$dir/password") || return 1
  vexa3_pg_admin "$dir" -v pw="$password" >/dev/null <<'SQL' || return 1
SET client_min_messages = warning;
SET password_encryption = 'scram-sha-256';
SELECT 'CREATE ROLE vexa3_repl LOGIN REPLICATION' WHERE NOT EXISTS
  (SELECT 1 FROM pg_roles WHERE rolname = 'vexa3_repl') \gexec
ALTER ROLE vexa3_repl PASSWORD :'pw';
SQL
  vexa3_pg_standby_stop "$dir" || return 1
  standby="$(dirname "$data")/standby"
  mkdir -p "$standby" && chmod 0700 "$standby" && : >"$standby.log" || return 1
  [ "$(id -u)" -eq 0 ] && chown postgres: "$standby" "$standby.log"
  vexa3_pg_as_owner env PGPASSWORD="$password" "$VEXA3_PG_BIN/pg_basebackup" -D "$standby" -R -X stream \
    --checkpoint=fast --create-slot --slot="$VEXA3_PG_STANDBY_SLOT" \
    -h 127.0.0.1 -p "$port" -U vexa3_repl >>"$standby.log" 2>&1 || { cat "$standby.log" >&2; return 1; }
  port=$(vexa3_pg_free_port) || return 1
  # A standby needs at least the primary's max_connections (vexa3_pg_start's 200).
  vexa3_pg_as_owner "$VEXA3_PG_BIN/pg_ctl" -D "$standby" -l "$standby.log" -w -t 60 \
    -o "-p $port -c listen_addresses='' -k $standby -c max_connections=200" start >/dev/null 2>&1 || { tail -n 20 "$standby.log" >&2; return 1; }
}

vexa3_pg_standby_stop() {
  local dir=$1 standby
  standby="$(dirname "$(cat "$dir/datadir")")/standby"
  if [ -f "$standby/postmaster.pid" ]; then
    vexa3_pg_as_owner "$VEXA3_PG_BIN/pg_ctl" -D "$standby" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      vexa3_pg_stop_stale "$standby"
  fi
  rm -rf "$standby" "$standby.log"
  # The slot goes with its standby, or the primary keeps WAL for it for ever. Its sender
  # ends a moment after the standby: the slot is dropped once it is no longer in use.
  local tries=0 left
  while :; do
    left=$(vexa3_pg_admin "$dir" -At -v slot="$VEXA3_PG_STANDBY_SLOT" <<'SQL'
SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots
  WHERE slot_name = :'slot' AND NOT active \g /dev/null
SELECT count(*) FROM pg_replication_slots WHERE slot_name = :'slot';
SQL
    ) || return 1
    [ "$left" = 0 ] && return 0
    tries=$((tries + 1))
    [ $tries -ge 300 ] && { echo "the standby's replication slot is still in use" >&2; return 1; }
    sleep 0.1
  done
}

# Points the [Database] keys of a settings file at the running cluster. The file keeps
# every other line; the password is written in clear once, and the program stores it
# protected at its next save.
vexa3_pg_point_settings() {
  local ini=$1 password=${2:-}
  [ -n "$password" ] || password=$(cat "$VEXA3_PG_STATE/password")
  mkdir -p "$(dirname "$ini")"
  # The file holds a password: its owner's alone from the first byte.
  (umask 077; [ -f "$ini" ] || : >"$ini")
  chmod 600 "$ini"
  local tmp="$ini.tmp.$$"
  (umask 077; : >"$tmp")
  awk -v host=127.0.0.1 -v port="$VEXA3_PG_PORT" -v user="$VEXA3_PG_USER" -v pw="$password" \
    -v db=VEXA '
    function emit() {
      printf "Host=%s\r\nPort=%s\r\nUserName=%s\r\nUserPassword=%s\r\nDatabaseName=%s\r\n", host, port, user, pw, db
      done = 1
    }
    {
      line = $0; sub(/\r$/, "", line)
      if (line ~ /^\[/) {
        if (insec && !done) emit()
        insec = (tolower(line) == "[database]")
        print line "\r"; next
      }
      if (insec) {
        key = tolower(line); sub(/=.*/, "", key)
        if (key == "host" || key == "port" || key == "username" || key == "userpassword" || key == "databasename") next
      }
      print line "\r"
    }
    END {
      if (!insec && !done) print "[Database]\r"
      if (!done) emit()
    }' "$ini" >"$tmp" && mv "$tmp" "$ini"
}
