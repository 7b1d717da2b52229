# The parts the CrashMail II interoperation tests share; sourced by
# crashmail_test.sh (*.MSG areas) and crashmail_jam_test.sh (JAM areas).
# Each script defines area_listing AREA: what the area tool reports of an
# area for expect_listing.

# start_interop_test AREA_TOOL WORK_PREFIX: fails without the area tool,
# skips (exit 77) without crashmail, and makes the work directory $work,
# removed on exit.
start_interop_test() {
  tool=$1
  if [ ! -x "$tool" ]; then
    echo "FAILED: no program $tool"
    exit 1
  fi
  tool=$(realpath "$tool")
  for program in crashmail crashwrite; do
    if ! command -v "$program" >/dev/null 2>&1; then
      echo "SKIPPED: $program is not installed (Debian package crashmail)"
      exit 77
    fi
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/$2-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  failures=0
}

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Two systems: A (2:250/1, ours and the board's tosser) and B (2:250/2, its
# uplink). system_prefs prints the settings of one that come before its
# areas and makes its directories for packets.
system_prefs() {  # name own-address other-address
  local name=$1 own=$2 other=$3
  local dir="$work/$name"
  mkdir -p "$dir"/{in,out,tmp,pkt}
  cat <<EOF2
SYSOP "Fax Operator"
LOGFILE "$dir/log"
LOGLEVEL 6
DUPEFILE "$dir/dupes" 200
DUPEMODE IGNORE
STATSFILE "$dir/stats"
DEFAULTZONE 2
INBOUND "$dir/in"
OUTBOUND "$dir/out"
TEMPDIR "$dir/tmp"
CREATEPKTDIR "$dir/tmp"
PACKETDIR "$dir/pkt"
FORCEINTL
AKA $own
DOMAIN "FidoNet"
NODE $other "" ""
ROUTE "*:*/*.*" "$other" $own
EOF2
}

run_crashmail() {  # system, arguments...
  local name=$1
  shift
  if ! crashmail SETTINGS "$work/$name.prefs" "$@" >>"$work/$name/stdout" 2>&1; then
    fail "crashmail $* on system $name"
    cat "$work/$name/stdout"
  fi
}

# Two packets crashwrite makes of letter.txt, tossed by system A: an
# echomail message of Ann Caller in FAXREQ (crashwrite's report in echo.out)
# and a netmail message of Bob Netmail (report in net.out).
toss_crashwrite_letters() {
  printf 'Please fax this letter.\nSecond line of the letter.\n' >letter.txt
  mkdir packets
  crashwrite DIR packets FROMNAME "Ann Caller" FROMADDR 2:250/2 TONAME "Fax Desk" TOADDR 2:250/1 \
    SUBJECT "555-0101/Hello" AREA FAXREQ ORIGIN "Test board" TEXT letter.txt >echo.out 2>&1 ||
    fail "crashwrite of the echomail"
  crashwrite DIR packets FROMNAME "Bob Netmail" FROMADDR 1:105/6.3 TONAME "Fax Desk" TOADDR 2:250/1 \
    SUBJECT "555-0202/Net" TEXT letter.txt >net.out 2>&1 || fail "crashwrite of the netmail"
  run_crashmail a TOSSDIR "$work/packets" NOSECURITY
}

# Our reader's listing with the parts that change from run to run replaced:
# the serial number of a MSGID and the time stamp of a Via line.
listing() {
  area_listing "$1" | sed -E -e 's/^(text: \^AMSGID: [^ ]+) [0-9a-f]{8}$/\1 SERIAL/' \
    -e 's/^(text: \^AVia [^ ]+) @[0-9.]+ /\1 @STAMP /'
}

expect_listing() {  # what, area, expected text
  local what=$1 area=$2 expected=$3 actual
  actual=$(listing "$area")
  if [ "$actual" != "$expected" ]; then
    fail "$what"
    diff <(echo "$expected") <(echo "$actual")
  fi
}

# "Date: 20 Dec 26  04:40:29" of crashwrite's report as our date and time;
# written_time REPORT blank pads the hour with a blank instead of a zero.
written_date() {
  sed -n 's/^ Date: \([0-9][0-9]\) \([A-Za-z]*\) \([0-9][0-9]\) .*$/\1 \2 \3/p' "$1" | awk '{
    m = index("JanFebMarAprMayJunJulAugSepOctNovDec", $2)
    printf "%02d-%s-%s\n", (m + 2) / 3, $1, $3
  }'
}
written_time() {
  local time
  time=$(sed -n 's/^ Date: .*  \([0-9][0-9]:[0-9][0-9]\):[0-9][0-9]$/\1/p' "$1")
  if [ "${2:-}" = blank ]; then time=${time/#0/ }; fi
  echo "$time"
}

# expect_sound AREA...: `tarvelin-msg check` ($checker, when given) finds no
# fault in each area; what crashmail writes may give notes, never faults.
expect_sound() {
  [ -n "${checker:-}" ] || return 0
  local area
  for area; do
    "$checker" check "$area" >check.out 2>&1 || fail "tarvelin-msg check calls $area unsound: $(cat check.out)"
  done
}

# finish_interop_test TITLE: the crashmail logs and exit 1 after a failed
# check, else the passing line.
finish_interop_test() {
  if [ "$failures" -ne 0 ]; then
    for name in a b; do
      echo "---- crashmail log of system $name"
      cat "$work/$name/log" 2>/dev/null
    done
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
