# shellcheck shell=bash
# The board the JAM reply-area tests share; sourced by jamnntpd_test.sh and
# fidonet_jam_test.sh, which each let one JAM peer read its reply area.
#
# A board set up as the README shows an operator (absolute Linux
# directories, faxsend-outbox of contrib/ on PATH, the reply keys in
# Tarvelin.ini) holds five requests: three that `tarvelin /A` rejects (a
# number that cannot be dialled, a barred one, a long-distance one from a
# caller not allowed it), one that `tarvelin-batch` hands to the outbox
# (counted sent) and one it gives up (the outbox holds every name
# faxsend-outbox may give it). The peer's view of the reply area, as a
# listing, must be what `tarvelin-msg read` shows, and the replies must be
# the five expected ones (expect_replies). Listings are in UTF-8: the
# peer converts the board's code page 437 with its own tables, and what
# tarvelin-msg prints into a pipe (the board's bytes) goes through iconv.
#
# A listing has, for each message: "message N", its sender, recipient,
# subject, date (YY-MM-DD HH:MM) and attributes (in alphabetical order),
# then its control lines (without the ^A) and its text lines, in the order
# they come; an empty line between messages.

# start_reply_board_test TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR
# WORK_PREFIX: fails without the programs, puts CONTRIB_DIR on PATH and
# makes the work directory $work, removed on exit.
start_reply_board_test() {
  tarvelin=$1 msg=$2 batch=$3 contrib=$4
  local program
  for program in "$tarvelin" "$msg" "$batch" "$contrib/faxsend-outbox"; do
    if [ ! -x "$program" ]; then
      echo "FAILED: no program $program"
      exit 1
    fi
  done
  tarvelin=$(realpath "$tarvelin") msg=$(realpath "$msg") batch=$(realpath "$batch") contrib=$(realpath "$contrib")
  work=$(mktemp -d "${TMPDIR:-/tmp}/$5-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  failures=0
  export LC_ALL=C.UTF-8 PATH="$contrib:$PATH"
}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# make_reply_board: the board in $work/board (the current directory after
# it), its fax run and its batch; the reply area is $reply_area.
make_reply_board() {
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
  local exported stem n
  exported=$(awk '$2 == "555-0199" { print $3 }' fax/rared.bat)
  [ -n "$exported" ] || fail "Rared.bat has no job for 555-0199: $(cat fax/rared.bat)"
  stem=555-0199_$(basename "${exported:-none.txt}" .txt)
  : >"outbox/$stem.txt"
  for n in $(seq 2 99); do : >"outbox/$stem-$n.txt"; done
  FAX_OUTBOX=$board/outbox "$batch" </dev/null >batch.out 2>&1 || fail "tarvelin-batch: $(cat batch.out)"
  grep -qE '^[^ ]+ +555-1212 +queued$' batch.out || fail "tarvelin-batch did not hand 555-1212 over: $(cat batch.out)"
  grep -qE '^[^ ]+ +555-0199 .*given up after 1 try' batch.out ||
    fail "tarvelin-batch did not give 555-0199 up: $(cat batch.out)"
}

# request FROM TO SUBJECT TIME TEXT: a fax request of 12-19-26. The first
# line of a letter is never exported.
request() {
  printf 'Hello\n%s\n' "$5" | "$msg" post "$fax_area" --from "$1" --to "$2" --subject "$3" --date 12-19-26 \
    --time "$4" >/dev/null || fail "tarvelin-msg post of '$3'"
}

# The reply area as tarvelin-msg reads it, as a listing.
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

# expect_same_listing PEER LISTING: the peer's listing is ours, and has five
# messages.
expect_same_listing() {
  local ours
  ours=$(our_listing)
  [ "$(grep -c '^message ' <<<"$2")" = 5 ] || fail "$1 shows not 5 replies: $2"
  if [ "$2" != "$ours" ]; then
    fail "$1 reads the reply area otherwise than tarvelin-msg"
    diff <(echo "$ours") <(echo "$2")
  fi
}

# expect_replies LISTING: the five replies, each once.
expect_replies() {
  expect_reply "$1" "Eve Fischer" "Your fax to 1-312-555-0143: Job application" \
    "Your fax was not sent: long-distance faxes are for callers allowed them\." "Chicago Office"
  expect_reply "$1" "Frank Green" "Your fax to 555-9999: Pick me" \
    "Your fax was not sent: that number cannot be faxed from this board\." "Radio Contest"
  expect_reply "$1" "Jörg Hall" "Your fax to Happy birthday: Re:" \
    'Your fax was not sent: the fax number "Happy birthday" cannot be dialled\.' "Aunt May"
  expect_reply "$1" "Ann Caller" "Your fax to 555-1212: Lunch für alle" \
    "Your fax was handed to the fax server on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}, which sends it\." \
    "Bob's Pizza"
  expect_reply "$1" "Carl Dorsey" "Your fax to 555-0199: Catalogue" \
    "Your fax could not be sent and has been given up:" "Acme Supplies"
  grep -q '^text: after 1 try; last: not sent (exit 0): failed (.*outbox holds 555-0199_' <<<"$1" ||
    fail "the given-up reply does not say why: $1"
}

# expect_reply LISTING TO SUBJECT LINE FOR: one message to TO with SUBJECT,
# from Fax Desk, local and private, with its id line, a text line matching
# the extended regular expression LINE and the fax's recipient FOR.
expect_reply() {
  local article
  article=$(awk -v to="to: $2" -v subject="subject: $3" '
    /^message / { if (hit == 2) printf "%s", block; block = ""; hit = 0 }
    { block = block $0 "\n"; hit += ($0 == to) + ($0 == subject) }
    END { if (hit == 2) printf "%s", block }' <<<"$1")
  if [ "$(grep -c '^message ' <<<"$article")" != 1 ]; then
    fail "not one reply to $2 with the subject '$3'"
    return
  fi
  grep -qxF "from: Fax Desk" <<<"$article" || fail "the reply to $2 is not from Fax Desk: $article"
  grep -qxF "attributes: local private" <<<"$article" || fail "the reply to $2 is not local and private: $article"
  grep -qE '^control: TARVELIN-REPLY: [AB][0-9a-f-]+$' <<<"$article" || fail "the reply to $2 has no id line: $article"
  grep -qE "^text: $4\$" <<<"$article" || fail "the reply to $2 lacks a line '$4': $article"
  grep -qxF "text:   For:        $5" <<<"$article" || fail "the reply to $2 does not name the recipient $5: $article"
}

# finish_reply_board_test TITLE [LOG]: the peer's log and exit 1 after a
# failed check, else the passing line.
finish_reply_board_test() {
  if [ "$failures" -ne 0 ]; then
    if [ -n "${2:-}" ]; then
      echo "---- $2"
      cat "$2" 2>/dev/null
    fi
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
