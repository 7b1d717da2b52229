#!/usr/bin/env bash
# Interoperation of our Fido stored-message base with CrashMail II, a *.MSG
# and JAM tosser for Linux:
#   1. crashwrite makes packets and crashmail tosses them into *.msg areas;
#      our reader must see the header fields, addresses and text lines.
#   2. we write a netmail and an echomail message; crashmail exports them
#      (SCAN for netmail, RESCAN for the echo area) and a second crashmail
#      system tosses the packets into its own areas: every header field, text
#      line and control line must have come through.
#   3. a fax run over the uplink's echo area: the exported letters hold no
#      control line and every line of the callers' text.
#   4. the fax run's reply to the request it rejects, posted in the uplink's
#      echo area REPLIES, rescanned by crashmail and tossed by our system:
#      the reply, its id line and its text come through.
#
# Every area crashmail wrote into must pass `tarvelin-msg check` (given as
# TARVELIN_MSG).
#
# Usage: crashmail_test.sh AREA_TOOL [TARVELIN [TARVELIN_MSG]]
# Exit codes: 0 passed, 1 failed, 77 skipped (crashmail is not installed).
set -u

tool=${1:?usage: crashmail_test.sh AREA_TOOL [TARVELIN [TARVELIN_MSG]]}
tarvelin=${2:-}
checker=${3:-}
source "$(dirname "${BASH_SOURCE[0]}")/crashmail_common.sh"
start_interop_test "$tool" tarvelin-crashmail

# Each system has a netmail area, a bad area and the echo area FAXREQ.
write_prefs() {  # name own-address other-address [extra netmail lines]
  local name=$1 own=$2 other=$3 extra=${4:-}
  local dir="$work/$name"
  mkdir -p "$dir"/{netmail,bad,fax,replies}
  system_prefs "$name" "$own" "$other" >"$work/$name.prefs"
  cat >>"$work/$name.prefs" <<EOF
NETMAIL "NETMAIL" $own MSG "$dir/netmail"
$extra
AREA "BAD" $own MSG "$dir/bad"
AREA "FAXREQ" $own MSG "$dir/fax"
EXPORT $other
AREA "REPLIES" $own MSG "$dir/replies"
EXPORT $other
EOF
}

area_listing() { "$tool" list "$1"; }

write_prefs a 2:250/1 2:250/2
write_prefs b 2:250/2 2:250/1 "IMPORT 2:250/2.3"
cd "$work" || exit 1

# ---- 1. Areas written by crashmail, read by us --------------------------------
toss_crashwrite_letters

expect_listing "echomail tossed by crashmail, read by us" Fa/fax "message 2
from: Ann Caller
to: Fax Desk
subject: 555-0101/Hello
date: $(written_date echo.out)
time: $(written_time echo.out)
orig: 1:0/0.0
dest: 1:0/0.0
attributes: sent
text: ^AMSGID: 2:250/2.0 SERIAL
text: Please fax this letter.
text: Second line of the letter.
text: --- CrashWrite II/Linux 1.7
text:  * Origin: Test board (2:250/2.0)
text: ^APATH: 250/1"

# Crashmail writes FMPT as the first line and INTL as the second; every line
# is examined, so the point and both zones are taken; net and node come from
# the header.
expect_listing "netmail tossed by crashmail, read by us" Fa/netmail "message 2
from: Bob Netmail
to: Fax Desk
subject: 555-0202/Net
date: $(written_date net.out)
time: $(written_time net.out)
orig: 1:105/6.3
dest: 2:250/1.0
attributes: private sent
text: ^AFMPT 3
text: ^AINTL 2:250/1 1:105/6
text: ^AMSGID: 1:105/6.3 SERIAL
text: Please fax this letter.
text: Second line of the letter."

expect_sound Fa/fax Fa/netmail

# ---- 2. Messages written by us, read by crashmail -------------------------------
printf 'Dear Ann,\r\nyour fax went out.\r\n\r\nRegards\r\n' >reply.txt
number=$("$tool" write Fa/netmail "Fax Desk" 2:250/1 "Ann Caller" 2:250/2.3 "Re: 555-0101/Hello" \
  12-20-26 05:10 net reply.txt) || fail "our write of the netmail"
[ "$number" = 3 ] || fail "our netmail got number '$number', not 3"
[ -f a/netmail/3.msg ] || fail "our netmail is not named 3.msg: $(ls a/netmail)"

run_crashmail a SCAN
grep -q 'Exporting message #3 from "Fax Desk" to "Ann Caller" at 2:250/2.3' a/stdout ||
  fail "crashmail did not export our netmail to 2:250/2.3 (from our INTL and TOPT lines)"
"$tool" list Fa/netmail | grep -A9 '^message 3$' | grep -qx 'attributes: private sent local' ||
  fail "crashmail did not mark our netmail as sent"

cp a/out/*.out b/in/00000001.pkt 2>/dev/null || fail "crashmail made no netmail packet"
run_crashmail b TOSS
expect_listing "our netmail, exported by crashmail and tossed by the uplink" Fb/netmail "message 2
from: Fax Desk
to: Ann Caller
subject: Re: 555-0101/Hello
date: 12-20-26
time: 05:10
orig: 2:250/1.0
dest: 2:250/2.3
attributes: private sent
text: ^ATOPT 3
text: ^AINTL 2:250/2.3 2:250/1
text: Dear Ann,
text: your fax went out.
text: 
text: Regards
text: ^AVia 2:250/1 @STAMP CrashMail II/Linux 1.7"

printf 'Echo text one.\nEcho text two.\n' >echo.txt
# A *.MSG area stores no mail kind; KIND net makes the message private.
number=$("$tool" write Fa/fax "Fax Desk" 2:250/1.5 "All" 2:250/0 "Echo subject" 01-02-03 04:05 net echo.txt) ||
  fail "our write of the echomail"
[ "$number" = 3 ] || fail "our echomail got number '$number', not 3"

run_crashmail a RESCAN FAXREQ RESCANNODE 2:250/2
cp a/pkt/*.pkt b/in/ 2>/dev/null || fail "crashmail made no echomail packet"
run_crashmail b TOSS
expect_listing "the echo area with our message, rescanned by crashmail and tossed by the uplink" Fb/fax "message 2
from: Ann Caller
to: Fax Desk
subject: 555-0101/Hello
date: $(written_date echo.out)
time: $(written_time echo.out)
orig: 1:0/0.0
dest: 1:0/0.0
attributes: sent
text: ^AMSGID: 2:250/2.0 SERIAL
text: ^ARESCANNED 2:250/1.0
text: Please fax this letter.
text: Second line of the letter.
text: --- CrashWrite II/Linux 1.7
text:  * Origin: Test board (2:250/2.0)
text: ^APATH: 250/1 2
message 3
from: Fax Desk
to: All
subject: Echo subject
date: 01-02-03
time: 04:05
orig: 2:0/0.5
dest: 2:0/0.0
attributes: private sent
text: ^AFMPT 5
text: ^AINTL 2:250/0 2:250/1.5
text: ^ARESCANNED 2:250/1.0
text: Echo text one.
text: Echo text two.
text: ^APATH: 250/1 2"

expect_sound Fb/fax Fb/netmail

# ---- 3. A fax run over the area the uplink tossed --------------------------------
if [ -n "$tarvelin" ]; then
  mkdir -p run/{fax,work,bad}
  printf 'Jo\r\nBoard\r\n555-0100\r\nTown\r\nF%s/b/fax/\r\nfax/\r\nwork/\r\nbad/\r\nNONE\r\nNONE\r\nFAXSEND ^P ^F\r\n1\r\nDEFAULT\r\n' \
    "$work" >run/Tarvelin.cfg
  : >run/Secure.lst
  : >run/numbers.bad
  printf 'reply-area = F%s/b/replies/\r\nreply-from = Fax Desk\r\nreply-private = no\r\n' "$work" >run/Tarvelin.ini
  (cd run && "$tarvelin" /A >stdout 2>&1) || fail "the fax run over crashmail's area failed: $(cat run/stdout)"
  exported=$(cat run/work/*.txt run/bad/*.txt 2>/dev/null)
  [ -n "$exported" ] || fail "the fax run exported nothing"
  if printf '%s' "$exported" | grep -q $'\x01'; then fail "an exported letter holds a control line"; fi
  if printf '%s' "$exported" | grep -q '^SEEN-BY'; then fail "an exported letter holds a SEEN-BY line"; fi
  for line in "Please fax this letter." "Second line of the letter." "Echo text two." \
    "--- CrashWrite II/Linux 1.7" " * Origin: Test board (2:250/2.0)"; do
    printf '%s' "$exported" | grep -qF -- "$line" || fail "the exported letters lack the line '$line'"
  done
fi

# ---- 4. The reply to the rejected request, carried by crashmail ------------------
if [ -n "$tarvelin" ]; then
  rm -f b/pkt/*
  run_crashmail b RESCAN REPLIES RESCANNODE 2:250/1
  cp b/pkt/*.pkt a/in/ 2>/dev/null || fail "crashmail made no packet of the reply area"
  run_crashmail a TOSS
  replies=$("$tool" list Fa/replies)
  for line in "from: Fax Desk" "to: Fax Desk" "subject: Your fax to Echo subject: Re:" \
    "text: Your fax was not sent: the fax number \"Echo subject\" cannot be dialled." "text:   For:        All"; do
    printf '%s\n' "$replies" | grep -qxF -- "$line" || fail "the reply tossed by crashmail lacks the line '$line': $replies"
  done
  printf '%s\n' "$replies" | grep -qE '^text: \^ATARVELIN-REPLY: A[0-9a-f]{16}$' ||
    fail "the reply tossed by crashmail lacks its id line: $replies"
  [ "$(printf '%s\n' "$replies" | grep -c '^message ')" = 1 ] || fail "not one reply came through: $replies"
  expect_sound Fa/replies
fi

finish_interop_test "crashmail interoperation"
