#!/usr/bin/env bash
# Interoperation of our JAM base with CrashMail II, a *.MSG and JAM tosser
# for Linux:
#   1. we write a netmail and an echomail message into JAM areas; crashmail
#      exports them (SCAN for netmail, RESCAN for the echo area) and a second
#      crashmail system tosses the packets into its own JAM areas, which we
#      read back: every header field, text line and control line must have
#      come through.
#   2. crashwrite makes packets and crashmail tosses them into JAM areas;
#      our reader must see the header fields, subfields and text lines.
#   3. we delete the message crashmail tossed; a crashmail RESCAN of that
#      area must find nothing left to send.
#   4. crashmaint deletes the oldest message of our echo area (by its
#      header's deleted attribute alone); our reader must pass over it.
#
# CrashMail II 1.7 as packaged misreads every 32-bit field of a JAM area that
# has a byte of 128 or more in it (header and text offsets, lengths, dates;
# it fails in the same way on areas it writes itself). So every message it
# reads here is the first of its area, and its date is one whose timestamp
# has only small bytes (12-20-26 05:10, 01-02-03 09:07).
#
# Usage: crashmail_jam_test.sh JAM_AREA_TOOL
# Exit codes: 0 passed, 1 failed, 77 skipped (crashmail is not installed).
set -u

tool=${1:?usage: crashmail_jam_test.sh JAM_AREA_TOOL}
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

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-crashmail-jam-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Two systems: A (2:250/1, ours and the board's tosser) and B (2:250/2, its
# uplink). Each has a netmail area, a bad area, the echo area FAXREQ that
# callers write to and the echo area FAXOUT that we write to, all JAM.
write_prefs() {  # name own-address other-address [extra netmail lines]
  local name=$1 own=$2 other=$3 extra=${4:-}
  local dir="$work/$name"
  mkdir -p "$dir"/{in,out,tmp,pkt,netmail,bad,fax,faxout}
  cat >"$work/$name.prefs" <<EOF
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
NETMAIL "NETMAIL" $own JAM "$dir/netmail/netmail"
$extra
AREA "BAD" $own JAM "$dir/bad/bad"
AREA "FAXREQ" $own JAM "$dir/fax/faxreq"
EXPORT $other
AREA "FAXOUT" $own JAM "$dir/faxout/faxout"
EXPORT $other
KEEPNUM 2
EOF
}

run_crashmail() {  # system, arguments...
  local name=$1
  shift
  if ! crashmail SETTINGS "$work/$name.prefs" "$@" >>"$work/$name/stdout" 2>&1; then
    fail "crashmail $* on system $name"
    cat "$work/$name/stdout"
  fi
}

# Our reader's listing with the parts that change from run to run replaced:
# the serial number of a MSGID and the time stamp of a Via line.
listing() {
  "$tool" list "$1" | sed -E -e 's/^(text: \^AMSGID: [^ ]+) [0-9a-f]{8}$/\1 SERIAL/' \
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

# "Date: 20 Dec 26  04:40:29" of crashwrite's report as our date and time
# (the hour padded with a blank).
written_date() {
  sed -n 's/^ Date: \([0-9][0-9]\) \([A-Za-z]*\) \([0-9][0-9]\) .*$/\1 \2 \3/p' "$1" | awk '{
    m = index("JanFebMarAprMayJunJulAugSepOctNovDec", $2)
    printf "%02d-%s-%s\n", (m + 2) / 3, $1, $3
  }'
}
written_time() { sed -n 's/^ Date: .*  \([0-9][0-9]:[0-9][0-9]\):[0-9][0-9]$/\1/p' "$1" | sed 's/^0/ /'; }

write_prefs a 2:250/1 2:250/2
write_prefs b 2:250/2 2:250/1 "IMPORT 2:250/2.3"
cd "$work" || exit 1

# ---- 1. Messages written by us, read by crashmail --------------------------------
"$tool" create a/netmail/netmail || fail "our create of the netmail area"
printf 'Dear Ann,\r\nyour fax went out.\r\n\r\nRegards\r\n' >reply.txt
number=$("$tool" write a/netmail/netmail "Fax Desk" 2:250/1 "Ann Caller" 2:250/2.3 "Re: 555-0101/Hello" \
  12-20-26 05:10 net reply.txt) || fail "our write of the netmail"
[ "$number" = 1 ] || fail "our netmail got number '$number', not 1"
[ -f a/netmail/netmail.jhr ] || fail "our area files are not named in lower case: $(ls a/netmail)"

run_crashmail a SCAN
grep -q 'Exporting message #1 from "Fax Desk" to "Ann Caller" at 2:250/2.3' a/stdout ||
  fail "crashmail did not export our netmail to 2:250/2.3 (from our address subfields)"
"$tool" list a/netmail/netmail | grep -qx 'attributes: private sent local' ||
  fail "crashmail did not mark our netmail as sent"

cp a/out/*.out b/in/00000001.pkt 2>/dev/null || fail "crashmail made no netmail packet"
run_crashmail b TOSS
expect_listing "our netmail, exported by crashmail and tossed by the uplink" b/netmail/netmail "message 1
from: Fax Desk
to: Ann Caller
subject: Re: 555-0101/Hello
date: 12-20-26
time:  5:10
orig: 2:250/1.0
dest: 2:250/2.3
attributes: private sent
text: ^AVia 2:250/1 @STAMP CrashMail II/Linux 1.7
text: Dear Ann,
text: your fax went out.
text: 
text: Regards
active: 1"

"$tool" create a/faxout/faxout || fail "our create of the echo area"
printf '^APID: Tarvelin 2.5\nEcho text one.\nEcho text two.\n' >echo.txt
number=$("$tool" write a/faxout/faxout "Fax Desk" 2:250/1.5 "All" 2:250/0 "Echo subject" 01-02-03 09:07 echo \
  echo.txt) || fail "our write of the echomail"
[ "$number" = 1 ] || fail "our echomail got number '$number', not 1"

run_crashmail a RESCAN FAXOUT RESCANNODE 2:250/2
grep -q 'Rescanned 1 messages' a/stdout || fail "crashmail did not rescan our echomail"
cp a/pkt/*.pkt b/in/ 2>/dev/null || fail "crashmail made no echomail packet"
rm -f a/pkt/*.pkt
run_crashmail b TOSS
# The uplink takes the origin of an echomail from its Origin line, which ours
# has none of.
expect_listing "our echomail, rescanned by crashmail and tossed by the uplink" b/faxout/faxout "message 1
from: Fax Desk
to: All
subject: Echo subject
date: 01-02-03
time:  9:07
orig: 0:0/0.0
dest: 0:0/0.0
attributes: sent
text: ^APID: Tarvelin 2.5
text: ^ARESCANNED 2:250/1.0
text: ^APATH: 250/1 2
text: Echo text one.
text: Echo text two.
active: 1"

# ---- 2. Areas written by crashmail, read by us --------------------------------
printf 'Please fax this letter.\nSecond line of the letter.\n' >letter.txt
mkdir packets
crashwrite DIR packets FROMNAME "Ann Caller" FROMADDR 2:250/2 TONAME "Fax Desk" TOADDR 2:250/1 \
  SUBJECT "555-0101/Hello" AREA FAXREQ ORIGIN "Test board" TEXT letter.txt >echo.out 2>&1 ||
  fail "crashwrite of the echomail"
crashwrite DIR packets FROMNAME "Bob Netmail" FROMADDR 1:105/6.3 TONAME "Fax Desk" TOADDR 2:250/1 \
  SUBJECT "555-0202/Net" TEXT letter.txt >net.out 2>&1 || fail "crashwrite of the netmail"
run_crashmail a TOSSDIR "$work/packets" NOSECURITY

expect_listing "echomail tossed by crashmail into a new JAM area, read by us" a/fax/faxreq "message 1
from: Ann Caller
to: Fax Desk
subject: 555-0101/Hello
date: $(written_date echo.out)
time: $(written_time echo.out)
orig: 2:250/2.0
dest: 0:0/0.0
attributes: sent
text: ^AMSGID: 2:250/2.0 SERIAL
text: ^APATH: 250/1
text: Please fax this letter.
text: Second line of the letter.
text: --- CrashWrite II/Linux 1.7
text:  * Origin: Test board (2:250/2.0)
active: 1"

expect_listing "netmail tossed by crashmail after our own, read by us" a/netmail/netmail "message 1
from: Fax Desk
to: Ann Caller
subject: Re: 555-0101/Hello
date: 12-20-26
time:  5:10
orig: 2:250/1.0
dest: 2:250/2.3
attributes: private sent local
text: Dear Ann,
text: your fax went out.
text: 
text: Regards
message 2
from: Bob Netmail
to: Fax Desk
subject: 555-0202/Net
date: $(written_date net.out)
time: $(written_time net.out)
orig: 1:105/6.3
dest: 2:250/1.0
attributes: private sent
text: ^AMSGID: 1:105/6.3 SERIAL
text: Please fax this letter.
text: Second line of the letter.
active: 2"

# ---- 3. Deleted by us, passed over by crashmail ----------------------------------
"$tool" delete a/fax/faxreq 1 || fail "our delete of the tossed echomail"
expect_listing "the echo area after our deletion" a/fax/faxreq "active: 0"
run_crashmail a RESCAN FAXREQ RESCANNODE 2:250/2
grep -q 'Rescanned 0 messages' a/stdout || fail "crashmail rescanned the message we deleted"
if ls a/pkt/*.pkt >/dev/null 2>&1; then fail "crashmail made a packet of the message we deleted"; fi

# ---- 4. Deleted by crashmaint, passed over by us -----------------------------------
for subject in Second Third; do
  "$tool" write a/faxout/faxout "Fax Desk" 2:250/1.5 "All" 2:250/0 "$subject" 01-02-03 09:07 echo echo.txt \
    >/dev/null || fail "our write of the echomail $subject"
done
crashmaint SETTINGS "$work/a.prefs" MAINT PATTERN FAXOUT >>a/stdout 2>&1 || fail "crashmaint MAINT"
grep -q '1 messages deleted by number, 2 messages left' a/stdout || fail "crashmaint did not delete a message"
expect_listing "our echo area after crashmaint kept two messages" a/faxout/faxout "message 2
from: Fax Desk
to: All
subject: Second
date: 01-02-03
time:  9:07
orig: 2:250/1.5
dest: 2:250/0.0
attributes: local
text: ^APID: Tarvelin 2.5
text: Echo text one.
text: Echo text two.
message 3
from: Fax Desk
to: All
subject: Third
date: 01-02-03
time:  9:07
orig: 2:250/1.5
dest: 2:250/0.0
attributes: local
text: ^APID: Tarvelin 2.5
text: Echo text one.
text: Echo text two.
active: 2"

if [ "$failures" -ne 0 ]; then
  for name in a b; do
    echo "---- crashmail log of system $name"
    cat "$work/$name/log" 2>/dev/null
  done
  echo "$failures check(s) failed"
  exit 1
fi
echo "crashmail JAM interoperation: all checks passed"
