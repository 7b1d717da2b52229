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
# Every area crashmail wrote into must pass `tarvelin-msg check` (given as
# TARVELIN_MSG): crashmail's recipient checksums are notes, not faults.
#
# CrashMail II 1.7 as packaged misreads every 32-bit field of a JAM area that
# has a byte of 128 or more in it (header and text offsets, lengths, dates;
# it fails in the same way on areas it writes itself). So every message it
# reads here is the first of its area, and its date is one whose timestamp
# has only small bytes (12-20-26 05:10, 01-02-03 09:07).
#
# Usage: crashmail_jam_test.sh AREA_TOOL [TARVELIN_MSG]
# Exit codes: 0 passed, 1 failed, 77 skipped (crashmail is not installed).
set -u

tool=${1:?usage: crashmail_jam_test.sh AREA_TOOL [TARVELIN_MSG]}
checker=${2:-}
source "$(dirname "${BASH_SOURCE[0]}")/crashmail_common.sh"
start_interop_test "$tool" tarvelin-crashmail-jam

# Each system has a netmail area, a bad area, the echo area FAXREQ that
# callers write to and the echo area FAXOUT that we write to, all JAM.
write_prefs() {  # name own-address other-address [extra netmail lines]
  local name=$1 own=$2 other=$3 extra=${4:-}
  local dir="$work/$name"
  mkdir -p "$dir"/{netmail,bad,fax,faxout}
  system_prefs "$name" "$own" "$other" >"$work/$name.prefs"
  cat >>"$work/$name.prefs" <<EOF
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

# The messages, then the count of active ones.
area_listing() { "$tool" list "$1" && "$tool" count "$1"; }

write_prefs a 2:250/1 2:250/2
write_prefs b 2:250/2 2:250/1 "IMPORT 2:250/2.3"
cd "$work" || exit 1

# ---- 1. Messages written by us, read by crashmail --------------------------------
"$tool" create Ja/netmail/netmail || fail "our create of the netmail area"
printf 'Dear Ann,\r\nyour fax went out.\r\n\r\nRegards\r\n' >reply.txt
number=$("$tool" write Ja/netmail/netmail "Fax Desk" 2:250/1 "Ann Caller" 2:250/2.3 "Re: 555-0101/Hello" \
  12-20-26 05:10 net reply.txt) || fail "our write of the netmail"
[ "$number" = 1 ] || fail "our netmail got number '$number', not 1"
[ -f a/netmail/netmail.jhr ] || fail "our area files are not named in lower case: $(ls a/netmail)"

run_crashmail a SCAN
grep -q 'Exporting message #1 from "Fax Desk" to "Ann Caller" at 2:250/2.3' a/stdout ||
  fail "crashmail did not export our netmail to 2:250/2.3 (from our address subfields)"
"$tool" list Ja/netmail/netmail | grep -qx 'attributes: private sent local' ||
  fail "crashmail did not mark our netmail as sent"

cp a/out/*.out b/in/00000001.pkt 2>/dev/null || fail "crashmail made no netmail packet"
run_crashmail b TOSS
expect_listing "our netmail, exported by crashmail and tossed by the uplink" Jb/netmail/netmail "message 1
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

"$tool" create Ja/faxout/faxout || fail "our create of the echo area"
printf '^APID: Tarvelin 2.5\nEcho text one.\nEcho text two.\n' >echo.txt
number=$("$tool" write Ja/faxout/faxout "Fax Desk" 2:250/1.5 "All" 2:250/0 "Echo subject" 01-02-03 09:07 echo \
  echo.txt) || fail "our write of the echomail"
[ "$number" = 1 ] || fail "our echomail got number '$number', not 1"

run_crashmail a RESCAN FAXOUT RESCANNODE 2:250/2
grep -q 'Rescanned 1 messages' a/stdout || fail "crashmail did not rescan our echomail"
cp a/pkt/*.pkt b/in/ 2>/dev/null || fail "crashmail made no echomail packet"
rm -f a/pkt/*.pkt
run_crashmail b TOSS
# The uplink takes the origin of an echomail from its Origin line, which ours
# has none of.
expect_listing "our echomail, rescanned by crashmail and tossed by the uplink" Jb/faxout/faxout "message 1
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

expect_sound Ja/netmail/netmail Ja/faxout/faxout Jb/netmail/netmail Jb/faxout/faxout

# ---- 2. Areas written by crashmail, read by us --------------------------------
toss_crashwrite_letters

expect_listing "echomail tossed by crashmail into a new JAM area, read by us" Ja/fax/faxreq "message 1
from: Ann Caller
to: Fax Desk
subject: 555-0101/Hello
date: $(written_date echo.out)
time: $(written_time echo.out blank)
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

expect_listing "netmail tossed by crashmail after our own, read by us" Ja/netmail/netmail "message 1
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
time: $(written_time net.out blank)
orig: 1:105/6.3
dest: 2:250/1.0
attributes: private sent
text: ^AMSGID: 1:105/6.3 SERIAL
text: Please fax this letter.
text: Second line of the letter.
active: 2"

expect_sound Ja/fax/faxreq Ja/netmail/netmail

# ---- 3. Deleted by us, passed over by crashmail ----------------------------------
"$tool" delete Ja/fax/faxreq 1 || fail "our delete of the tossed echomail"
expect_listing "the echo area after our deletion" Ja/fax/faxreq "active: 0"
run_crashmail a RESCAN FAXREQ RESCANNODE 2:250/2
grep -q 'Rescanned 0 messages' a/stdout || fail "crashmail rescanned the message we deleted"
if ls a/pkt/*.pkt >/dev/null 2>&1; then fail "crashmail made a packet of the message we deleted"; fi

# ---- 4. Deleted by crashmaint, passed over by us -----------------------------------
for subject in Second Third; do
  "$tool" write Ja/faxout/faxout "Fax Desk" 2:250/1.5 "All" 2:250/0 "$subject" 01-02-03 09:07 echo echo.txt \
    >/dev/null || fail "our write of the echomail $subject"
done
crashmaint SETTINGS "$work/a.prefs" MAINT PATTERN FAXOUT >>a/stdout 2>&1 || fail "crashmaint MAINT"
grep -q '1 messages deleted by number, 2 messages left' a/stdout || fail "crashmaint did not delete a message"
expect_listing "our echo area after crashmaint kept two messages" Ja/faxout/faxout "message 2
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
expect_sound Ja/faxout/faxout

finish_interop_test "crashmail JAM interoperation"
