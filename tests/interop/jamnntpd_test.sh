#!/usr/bin/env bash
# The replies Tarvelin posts in a JAM reply area, read by a real JAM peer:
# JamNNTPd, a news server over JAM areas. A board set up as the README
# shows an operator (absolute Linux directories, faxsend-outbox of
# contrib/ on PATH, the reply keys in Tarvelin.ini) holds five requests:
# three that `tarvelin /A` rejects (a number that cannot be dialled, a
# barred one, a long-distance one from a caller not allowed it), one that
# `tarvelin-batch` hands to the outbox and one it gives up (the outbox
# holds every name faxsend-outbox may give it). jamnntpd serves the reply
# area; every article it gives, with its sender, recipient, subject, date,
# attributes (private among them), control line and text lines, must be
# what `tarvelin-msg read` shows of that message, and the replies must be
# the five expected ones. Texts are compared in UTF-8: jamnntpd converts
# the board's code page 437 with its own tables, and what tarvelin-msg
# prints into a pipe (the board's bytes) goes through iconv.
#
# Usage: jamnntpd_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR
# Exit codes: 0 passed, 1 failed, 77 skipped (jamnntpd is not installed, or
# no private network namespace can be made).
set -u

tarvelin=${1:?usage: jamnntpd_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR}
msg=${2:?} batch=${3:?} contrib=${4:?}
for program in "$tarvelin" "$msg" "$batch" "$contrib/faxsend-outbox"; do
  if [ ! -x "$program" ]; then
    echo "FAILED: no program $program"
    exit 1
  fi
done
tarvelin=$(realpath "$tarvelin") msg=$(realpath "$msg") batch=$(realpath "$batch") contrib=$(realpath "$contrib")
session=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/jamnntpd_session.sh

skip() {
  echo "SKIPPED: $*"
  exit 77
}
jamnntpd=$(PATH=$PATH:/usr/sbin:/sbin command -v jamnntpd) ||
  skip "jamnntpd is not installed (Debian package jamnntpd:i386)"
# The 64-bit build steps through a JAM index in 16-byte records; the ELF
# class byte (offset 4) is 1 for a 32-bit program.
[ "$(od -An -tu1 -j4 -N1 "$jamnntpd" | tr -d ' ')" = 1 ] ||
  skip "$jamnntpd is not the i386 build of jamnntpd, the only one that reads JAM indexes soundly"
PATH=$PATH:/usr/sbin:/sbin command -v ip >/dev/null || skip "ip is not installed (Debian package iproute2)"
# As root a network namespace of its own; otherwise one inside a user
# namespace, where the kernel allows them.
namespace=(unshare --net)
if ! "${namespace[@]}" true 2>/dev/null; then
  namespace=(unshare --map-root-user --net)
  "${namespace[@]}" true 2>/dev/null || skip "no private network namespace can be made here (unshare --net)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-jamnntpd-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
export LC_ALL=C.UTF-8 PATH="$contrib:$PATH:/usr/sbin:/sbin"

# ---- The board -------------------------------------------------------------------
board=$work/board
mkdir -p "$board"/{msgbase,replies,fax,work,bad,outbox}
cd "$board" || exit 1
fax_area=J$board/msgbase/faxreq
reply_area=J$board/replies/replies
printf '%s\r\n' "Jane Sysop" "The Harbour BBS" "555-0100" "Springfield" "$fax_area" "$board/fax/" "$board/work/" \
  "$board/bad/" NONE NONE "faxsend-outbox ^P ^F" 1 DEFAULT >Tarvelin.cfg
printf '%s\r\n' "reply-area = $reply_area" "reply-from = Fax Desk" "reply-private = yes" "tries = 1" >Tarvelin.ini
printf '%s\r\n' "dana evans" >Secure.lst
printf '%s\r\n' "555-9999" >numbers.bad
"$msg" create "$fax_area" >/dev/null || fail "tarvelin-msg create $fax_area"
"$msg" create "$reply_area" >/dev/null || fail "tarvelin-msg create $reply_area"

# request FROM TO SUBJECT TIME TEXT: a fax request of 12-19-26. The first
# line of a letter is never exported.
request() {
  printf 'Hello\n%s\n' "$5" | "$msg" post "$fax_area" --from "$1" --to "$2" --subject "$3" --date 12-19-26 \
    --time "$4" >/dev/null || fail "tarvelin-msg post of '$3'"
}
# Bytes 0x81 and 0x94 are the code page 437 letters u and o with diaeresis.
request "Ann Caller" "Bob's Pizza" $'555-1212 / Lunch f\x81r alle' 09:05 "Two large pizzas, please."
request "Carl Dorsey" "Acme Supplies" "555-0199 / Catalogue" 09:40 "Please send your catalogue."
request "Eve Fischer" "Chicago Office" "1-312-555-0143 / Job application" 11:00 "I would like to apply."
request "Frank Green" "Radio Contest" "555-9999 / Pick me" 11:30 "My entry for the contest."
request $'J\x94rg Hall' "Aunt May" "Happy birthday" 12:45 "Happy birthday, Aunt May!"

"$tarvelin" --check >check.out 2>&1 || fail "tarvelin --check finds the board not ready: $(cat check.out)"
"$tarvelin" /A </dev/null >run.out 2>&1 || fail "tarvelin /A: $(cat run.out)"
# The outbox already holds 555-0199_N.txt and 555-0199_N-2.txt to -99.txt
# for the exported file N.txt of the catalogue request.
exported=$(awk '$2 == "555-0199" { print $3 }' fax/rared.bat)
[ -n "$exported" ] || fail "Rared.bat has no job for 555-0199: $(cat fax/rared.bat)"
stem=555-0199_$(basename "${exported:-none.txt}" .txt)
: >"outbox/$stem.txt"
for n in $(seq 2 99); do : >"outbox/$stem-$n.txt"; done
FAX_OUTBOX=$board/outbox "$batch" </dev/null >batch.out 2>&1 || fail "tarvelin-batch: $(cat batch.out)"
grep -qE '^[^ ]+ +555-1212 +queued$' batch.out || fail "tarvelin-batch did not hand 555-1212 over: $(cat batch.out)"
grep -qE '^[^ ]+ +555-0199 .*given up after 1 try' batch.out ||
  fail "tarvelin-batch did not give 555-0199 up: $(cat batch.out)"

# ---- The reply area as tarvelin-msg reads it ------------------------------------
# A listing has, for each message: its number, sender, recipient, subject,
# date (YY-MM-DD HH:MM), the attributes in alphabetical order, then its
# control lines (without the ^A) and its text lines, in the order they come.
our_listing() {
  local number
  for number in $("$msg" list "$reply_area" | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }'); do
    "$msg" read "$reply_area" "$number" --width 255 >read.out || fail "tarvelin-msg read $reply_area $number"
    sed '$a\' read.out
  done | awk '
    function value() { sub(/^[A-Za-z]+: */, ""); return $0 }
    function header() {
      split(date, d, /[- ]+/); split(d[4], t, ":")
      printf "message %s\nfrom: %s\nto: %s\nsubject: %s\ndate: %s-%s-%s %02d:%s\nattributes: %s\n",
        number, from, to, subject, d[3], d[1], d[2], t[1], t[2], sorted(attributes)
    }
    function sorted(words,   w, n, i, j, x, out) {
      n = split(words, w, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && w[j - 1] > w[j]; j--) { x = w[j]; w[j] = w[j - 1]; w[j - 1] = x }
      for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") w[i]
      return out
    }
    /^Message: / && !intext { number = value(); next }
    /^Date: / && !intext { date = value(); next }
    /^From: / && !intext { from = value(); next }
    /^To: / && !intext { to = value(); next }
    /^Subject: / && !intext { subject = value(); next }
    /^Attributes: / && !intext { attributes = value(); next }
    /^$/ && !intext { header(); intext = 1; next }
    /^Message: / { intext = 0; number = value(); next }
    /^\^A/ { print "control: " substr($0, 3); next }
    intext { print "text: " $0 }
  ' | awk '/^message / && NR > 1 { print "" } { print }' | iconv -f CP437 -t UTF-8
}

# ---- The reply area as jamnntpd serves it ----------------------------------------
config=$work/jamnntpd
mkdir -p "$config"
printf 'REPLIES A 2:250/1 %s/replies/replies\n' "$board" >"$config/groups"
printf '127.0.0.1 A -\n' >"$config/allow"  # read the groups of access group A, post in none
: >"$config/users"
# The packaged tables turn code page 437 (JAM texts without a CHRS line
# are taken as IBMPC, that is CP437) into UTF-8.
cat >"$config/xlat" <<'EOF'
chsdir /usr/share/jamnntpd/unicode/xlat
defaultread IBMPC
readalias IBMPC CP437
read CP437 utf-8 437_utf.chs
defaultpost iso-8859-1
post iso-8859-1 LATIN-1
EOF

# The articles of the session as a listing: sender and recipient from
# X-JAM-From and X-JAM-To (From joins both), the control lines from
# X-JAM-FTSKLUDGE, the attributes from X-JAM-Attributes without the area
# type, the text undone from format=flowed (a leading blank is stuffing,
# a line ending in a blank goes on in the next) and dot-stuffing.
peer_listing() {
  awk '
    BEGIN { split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", names, " "); for (i = 1; i <= 12; i++) month[names[i]] = i }
    function value() { sub(/^[A-Za-z-]+: /, ""); return $0 }
    function sorted(words,   w, n, i, j, x, out, kept) {
      n = split(tolower(words), w, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && w[j - 1] > w[j]; j--) { x = w[j]; w[j] = w[j - 1]; w[j - 1] = x }
      for (i = 1; i <= n; i++) if (w[i] !~ /^type/) { out = out (kept ? " " : "") w[i]; kept = 1 }
      return out
    }
    /^220 / && !inarticle { inarticle = 1; inhead = 1; number = $2; controls = ""; if (seen++) print ""; next }
    !inarticle { next }
    inhead && /^X-JAM-From: / { from = value(); next }
    inhead && /^X-JAM-To: / { to = value(); next }
    inhead && /^Subject: / { subject = value(); next }
    inhead && /^Date: / { split(value(), d, /[ ,:]+/); date = sprintf("%02d-%02d-%02d %s:%s", d[4] % 100, month[d[3]], d[2], d[5], d[6]); next }
    inhead && /^X-JAM-Attributes: / { attributes = sorted(value()); next }
    inhead && /^X-JAM-FTSKLUDGE: / { controls = controls "control: " value() "\n"; next }
    inhead && /^$/ {
      printf "message %s\nfrom: %s\nto: %s\nsubject: %s\ndate: %s\nattributes: %s\n%s", number, from, to, subject, date, attributes, controls
      inhead = 0; pending = ""; next
    }
    inhead { next }
    /^\.$/ { if (pending != "") print "text: " pending; inarticle = 0; next }
    {
      line = $0
      sub(/^\./, "", line)
      sub(/^ /, "", line)
      if (line ~ / $/ && line != "-- ") { pending = pending line; next }
      print "text: " pending line; pending = ""
    }
  ' "$1"
}

ours=$(our_listing)
if ! "${namespace[@]}" bash "$session" "$jamnntpd" "$config" REPLIES >articles.txt 2>session.err; then
  fail "the session with jamnntpd: $(cat session.err); its log: $(cat "$config/log" 2>/dev/null)"
fi
served=$(awk '$1 == 211 { print $2 }' articles.txt)
[ "$served" = 5 ] || fail "jamnntpd counts '$served' articles in the reply area, not 5: $(head -3 articles.txt)"
theirs=$(peer_listing articles.txt)
[ "$(grep -c '^message ' <<<"$theirs")" = 5 ] || fail "jamnntpd gave not 5 articles: $theirs"
if [ "$theirs" != "$ours" ]; then
  fail "jamnntpd reads the reply area otherwise than tarvelin-msg"
  diff <(echo "$ours") <(echo "$theirs")
fi

# ---- The replies expected, as jamnntpd shows them --------------------------------
# expect_reply TO SUBJECT LINE FOR: one article to TO with SUBJECT, from
# Fax Desk, private, with its id line, a text line matching the extended
# regular expression LINE and the recipient FOR of the fax.
expect_reply() {
  local article
  article=$(awk -v to="to: $1" -v subject="subject: $2" '
    /^message / { if (block != "" && hit == 2) print block; block = ""; hit = 0 }
    { block = block $0 "\n"; hit += ($0 == to) + ($0 == subject) }
    END { if (hit == 2) print block }' <<<"$theirs")
  if [ "$(grep -c '^message ' <<<"$article")" != 1 ]; then
    fail "jamnntpd shows not one reply to $1 with the subject '$2'"
    return
  fi
  grep -qxF "from: Fax Desk" <<<"$article" || fail "the reply to $1 is not from Fax Desk: $article"
  grep -qxF "attributes: local private" <<<"$article" || fail "the reply to $1 is not local and private: $article"
  grep -qE '^control: TARVELIN-REPLY: [AB][0-9a-f-]+$' <<<"$article" || fail "the reply to $1 has no id line: $article"
  grep -qE "^text: $3\$" <<<"$article" || fail "the reply to $1 lacks a line '$3': $article"
  grep -qxF "text:   For:        $4" <<<"$article" || fail "the reply to $1 does not name the recipient $4: $article"
}
expect_reply "Eve Fischer" "Your fax to 1-312-555-0143: Job application" \
  "Your fax was not sent: long-distance faxes are for callers allowed them\\." "Chicago Office"
expect_reply "Frank Green" "Your fax to 555-9999: Pick me" \
  "Your fax was not sent: that number cannot be faxed from this board\\." "Radio Contest"
expect_reply "Jörg Hall" "Your fax to Happy birthday: Re:" \
  'Your fax was not sent: the fax number "Happy birthday" cannot be dialled\.' "Aunt May"
expect_reply "Ann Caller" "Your fax to 555-1212: Lunch für alle" \
  "Your fax was handed to the fax server on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}, which sends it\\." \
  "Bob's Pizza"
expect_reply "Carl Dorsey" "Your fax to 555-0199: Catalogue" \
  "Your fax could not be sent and has been given up:" "Acme Supplies"
grep -q '^text: after 1 try; last: not sent (exit 0): failed (.*outbox holds 555-0199_' <<<"$theirs" ||
  fail "the given-up reply does not say why: $theirs"

if [ "$failures" -ne 0 ]; then
  echo "---- jamnntpd's log"
  cat "$config/log" 2>/dev/null
  echo "$failures check(s) failed"
  exit 1
fi
echo "jamnntpd reads the JAM reply area: all checks passed"
