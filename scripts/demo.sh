# The demo: settings for the demo warehouse and the start of the program. Sourced by
# run.sh, not run.

# vexa3_demo_point_settings BUILD INI: the [Database] keys for the demo cluster, the
# password sealed by the program under the data folder's workstation key, so the clear
# text never reaches the settings file.
vexa3_demo_point_settings() {
  local build=$1 ini=$2 sealed
  mkdir -p "$(dirname "$ini")"
  sealed=$("./$build/app/vexa3" --seal-password "$(dirname "$ini")/Vexa.key" <"$VEXA3_PG_STATE/password") || return 1
  vexa3_pg_point_settings "$ini" "$sealed"
}

# vexa3_demo_prepare INI: on the first run (no [Setup] yet) gives the settings file a
# warehouse of 3 floors x 12 rows x 10 places that drives the simulator on loopback, with
# the demo database's pallets in their places; later runs keep what the program saved.
vexa3_demo_prepare() {
  local ini=$1
  vexa3_demo_machinery "$ini"
  vexa3_demo_flags "$ini"
  if grep -qi '^\[Setup\]' "$ini" 2>/dev/null; then
    return 0
  fi
  vexa3_log "writing the demo warehouse into $ini"
  {
    printf '[Setup]\r\nSize=12,10,3\r\nEnableHardware=1\r\nConfirmation=1\r\nUseOperative=1\r\n'
    printf 'UseRaspak=0\r\nUseActuators=1\r\nSound=0\r\nAutoScale=1\r\n'
    # The terminal simulator (tools/termsim) listens here when started beside the demo.
    printf 'TerminalIp=127.0.0.1:6000\r\n'
    # The plan of a floor where the simulator's stops are (vexa3_demo_machinery). The view
    # draws the carrier from its rangefinder reading and the pallet on its gripper centred
    # 35 cm + half a pallet (CargoWidth 120) beyond it; a place's centre lies at DistanceX
    # + its row x 140 cm + 70. Row 0's stop at 300 cm puts the rows at DistanceX
    # 300 + 35 + 60 - 70 = 325, the loading stop at 1960 cm the loading zone at 1985.
    printf 'DistanceX=325\r\nLoadingPosX=1985\r\n'
    printf '[Connection]\r\nType=1\r\nIpAdrNosit=127.0.0.1\r\nIpAdrZahvat=127.0.0.2\r\nIpAdrLift=127.0.0.3\r\nRemotePort=5000\r\n'
    printf '[Main]\r\nPageIndex=-1\r\n'
    # Two floors a row, so the three floors are whole; scheme 3 draws each stored
    # pallet as an orange box on the light blue places.
    printf '[Visual]\r\nType=2\r\nShowFlags=1\r\nRamka=1\r\nSchema=3\r\nGradient=1\r\nShowOperative=1\r\n'
    # The storage units of the demo database stand on pallets 1, 2, 55, 56 and 57.
    local z x cargo
    for z in 0 1 2; do
      for x in 0 1 2 3 4 5 6 7 8 9 10 11; do
        cargo=0,0,0,0,0,0,0,0,0,0
        case "$z/$x" in
          0/2) cargo=1,0,0,0,0,0,0,0,0,0 ;;
          0/5) cargo=0,0,55,0,0,0,0,0,0,0 ;;
          1/3) cargo=2,0,0,0,0,56,0,0,0,0 ;;
          2/8) cargo=0,0,0,0,0,0,0,0,57,0 ;;
        esac
        printf '[Row%d_%d]\r\nCargo=%s\r\n' "$z" "$x" "$cargo"
      done
    done
  } >>"$ini"
}

# vexa3_demo_machinery INI: where the simulator's machinery stands at its start, read by
# the simulator alone (the program keeps the section). The carrier stopped out on floor 2
# at row 9 with the gripper reaching into place 4, the lift waiting at that floor: the
# initialisation has the gripper come home, the carrier drive onto the lift and the lift
# go down to floor 0. The row and place distances, and the stops of the loading zones and
# the unpacker, give every stop a record in the controllers' flash. Written on every run
# that finds no section.
vexa3_demo_machinery() {
  local ini=$1
  if grep -qi '^\[Simulator\]' "$ini" 2>/dev/null; then
    return 0
  fi
  # The gripper stops where the view draws the pallet it holds on the place: with the demo's
  # plan (left version, DistanceY 40, DistY1 140, places 90 cm wide) the pallet on the
  # gripper is drawn at 1045 cm less its reading, place p's centre at 985 - 90 p; so place p
  # at 150 + 90 (p - 1), the loading zones (DistYLoading 400 and 500) at 410 and 510, the
  # unpacker (DistYRaspakArea 250) at 260. The tenth place lies 960 cm deep.
  printf '[Simulator]\r\nCarrier=2,9\r\nGripper=4\r\nRowStops=300,140\r\nPlaceStops=150,90\r\nGripperReach=1000\r\n' >>"$ini"
  # The drives of a rack of this size at 100 %: the carrier 3 m/s along its 20 m, the gripper
  # 1.5 m/s into its 10 m rows, the lift 1.5 m/s over its 6 m (cm/s). With the profiles below a
  # pallet reaches the loading zone from any floor in about a minute.
  printf 'Speeds=300,150,150\r\n' >>"$ini"
  # The loading zones and the unpacker: the carrier's flag and the gripper's reach.
  printf 'LoadingStops=1960,410\r\nLoading2Stops=1960,510\r\nRaspakStop=260\r\n' >>"$ini"
}

# The demo's stop flags: the same stops the simulator's flash holds (the [Simulator]
# distances below and the default stop numbers: lift 0, rows 1-12, places 1-10, loading
# zone 90, unpacker 91, loading zone 2 92), with profiles whose records equal the
# simulator's, so "Сравнить с FLASH флагом" agrees and a write changes nothing. A
# carrier flag stands 36 cm beyond the rangefinder reading of its stop; a gripper flag
# at its reading. db/demo.sql holds the same set.
VEXA3_DEMO_CARRIER_PROFILE="Стандарт"

# vexa3_demo_half SIDE POINTS: one half of a profile, POINTS as "pos speed ms;" for
# Start, Temp, Slow and Stop (whole numbers, written as the program writes reals).
vexa3_demo_half() {
  local side=$1 points=$2 name pos f temp
  for name in Start Temp Slow Stop; do
    read -r pos f temp <<<"${points%%;*}"
    points=${points#*;}
    printf '%s%sPos=%d.000000\r\n%s%sF=%d.000000\r\n%s%sTemp=%d\r\n' "$side" "$name" "$pos" "$side" "$name" "$f" \
      "$side" "$name" "$temp"
  done
}
# The carrier runs at full speed (3 m/s, [Simulator] Speeds), slows to 35 % 3 m before its
# flag and creeps the last 40 cm at 8 %, ramping over 3 s; the gripper reaches out and comes
# home at full speed (1.5 m/s), slows to 30 % 1 m before its stop and creeps the last 20 cm
# at 8 %, ramping over 2 s.
VEXA3_DEMO_CARRIER_HALF="0 100 3000;300 35 3000;40 8 3000;-50 0 1000;"
VEXA3_DEMO_GRIPPER_RIGHT="0 100 2000;100 30 2000;20 8 2000;0 0 1000;"
VEXA3_DEMO_GRIPPER_LEFT="0 100 2000;136 30 2000;56 8 2000;36 0 1000;"

# vexa3_demo_flags INI: the carrier's and the gripper's flags and profiles, written when
# the file has none of that device (a set the engineer changed is kept).
vexa3_demo_flags() {
  local ini=$1 i pos stop
  if ! grep -qi '^\[NosFlag\]' "$ini" 2>/dev/null; then
    {
      printf '[NosProfile]\r\nNosProfileCount=1\r\n[NosProfile0]\r\nName=%s\r\n' "$VEXA3_DEMO_CARRIER_PROFILE"
      vexa3_demo_half Right "$VEXA3_DEMO_CARRIER_HALF"
      vexa3_demo_half Left "$VEXA3_DEMO_CARRIER_HALF"
      printf 'Get=0\r\n'
      i=0
      for stop in 0 1 2 3 4 5 6 7 8 9 10 11 12 90; do
        case $stop in
          0) pos=72 ;;
          90) pos=1996 ;;
          *) pos=$((336 + (stop - 1) * 140)) ;;
        esac
        printf '[NosFlag%d]\r\nPName=%s\r\nPos=%d\r\nStopX=%d\r\n' "$i" "$VEXA3_DEMO_CARRIER_PROFILE" "$pos" "$stop"
        i=$((i + 1))
      done
      printf '[NosFlag]\r\nNosFlagCount=%d\r\n' "$i"
    } | iconv -f UTF-8 -t CP1251 >>"$ini"
  fi
  if ! grep -qi '^\[ZahFlag\]' "$ini" 2>/dev/null; then
    {
      i=0
      for stop in 0 1 2 3 4 5 6 7 8 9 10 90 91 92; do
        case $stop in
          0) pos=36 ;;
          90) pos=410 ;;
          91) pos=260 ;;
          92) pos=510 ;;
          *) pos=$((150 + (stop - 1) * 90)) ;;
        esac
        printf '[ZahFlag%d]\r\nPos=%d\r\nStopY=%d\r\n' "$i" "$pos" "$stop"
        printf '[ZahFlagGet%d]\r\nName=\r\n' "$i"
        vexa3_demo_half Right "$VEXA3_DEMO_GRIPPER_RIGHT"
        vexa3_demo_half Left "$VEXA3_DEMO_GRIPPER_LEFT"
        printf 'Get=1\r\n[ZahFlagPut%d]\r\nName=\r\n' "$i"
        vexa3_demo_half Right "$VEXA3_DEMO_GRIPPER_RIGHT"
        vexa3_demo_half Left "$VEXA3_DEMO_GRIPPER_LEFT"
        printf 'Get=0\r\n'
        i=$((i + 1))
      done
      printf '[ZahFlag]\r\nZahFlagCount=%d\r\n' "$i"
    } >>"$ini"
  fi
}

# vexa3_demo_drop_test_env: unsets the variables the test scripts export (scripts/pg.sh
# gives the tests the database password): the program and the simulator get no secret
# through their environment, and pass none to their children.
vexa3_demo_drop_test_env() {
  local name
  for name in $(compgen -e); do
    case $name in VEXA3_TEST_*) unset "$name" ;; esac
  done
}

# vexa3_demo_reset PGDIR DATADIR: forgets the demo's database cluster (PGDIR, and the copy
# scripts/pg.sh keeps under /var/tmp when PGDIR is not reachable for the postgres account)
# and its data folder, so the next start makes both as the first run did. Refused while the
# demo's database server runs.
vexa3_demo_reset() {
  local dir=$1 folder=${2%/} data pid
  if [ -z "$folder" ]; then
    echo "run.sh: no data folder to reset (VEXA3_DATA_DIR is '/')" >&2
    return 1
  fi
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local moved="/var/tmp/vexa3-pg-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)"
  for data in "$dir/data" "$moved/data"; do
    [ -f "$data/postmaster.pid" ] || continue
    pid=$(head -n1 "$data/postmaster.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      echo "run.sh: the demo's database server runs (pid $pid): close the demo first, then run ./run.sh --reset" >&2
      return 1
    fi
  done
  vexa3_log "resetting the demo: removing $dir and $folder/"
  rm -rf "$dir" "$moved" "$folder"
}

# vexa3_demo_run BUILD [args...]: the program against the demo database and the simulator.
vexa3_demo_run() {
  local build=$1
  shift
  vexa3_log "starting the program (data folder $VEXA3_DATA_DIR); demo log-ons: see db/demo.sql"
  (
    vexa3_demo_drop_test_env
    exec "./$build/app/vexa3" "$@"
  )
}

# vexa3_demo_reports FOLDER: the shipped report templates and the barcode label
# (Reports/ of the repository) copied into FOLDER/Reports/; a template that is
# there already, changed or not, is kept.
vexa3_demo_reports() {
  local dest=${1%/}/Reports f
  mkdir -p "$dest"
  for f in "$VEXA3_ROOT"/Reports/*.rpt; do
    [ -f "$f" ] || continue
    if [ ! -e "$dest/$(basename "$f")" ]; then
      cp -- "$f" "$dest/"
    fi
  done
}
