#!/usr/bin/env bash
# The replies Tarvelin posts in a JAM reply area, read by JamNNTPd, a news
# server over JAM areas: the board of reply_board_common.sh, its reply area
# served by jamnntpd in a private network namespace (it binds every
# address) and read over NNTP. Every article, with its sender and recipient
# (X-JAM-From, X-JAM-To), subject, date, attributes (X-JAM-Attributes,
# private among them), control line (X-JAM-FTSKLUDGE) and text lines, must
# be what `tarvelin-msg read` shows of that message.
#
# Usage: jamnntpd_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR
# Exit codes: 0 passed, 1 failed, 77 skipped (jamnntpd is not installed, or
# no private network namespace can be made).
set -u

[ $# -eq 4 ] || { echo "usage: jamnntpd_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR"; exit 1; }
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/reply_board_common.sh"
start_reply_board_test "$@" tarvelin-jamnntpd
PATH=$PATH:/usr/sbin:/sbin

jamnntpd=$(command -v jamnntpd) || skip "jamnntpd is not installed (Debian package jamnntpd:i386)"
# The 64-bit build steps through a JAM index in 16-byte records; the ELF
# class byte (offset 4) is 1 for a 32-bit program.
[ "$(od -An -tu1 -j4 -N1 "$jamnntpd" | tr -d ' ')" = 1 ] ||
  skip "$jamnntpd is not the i386 build of jamnntpd, the only one that reads JAM indexes soundly"
command -v ip >/dev/null || skip "ip is not installed (Debian package iproute2)"
# As root a network namespace of its own; otherwise one inside a user
# namespace, where the kernel allows them. The session is the first process
# of a process namespace of its own, which is killed with unshare: when the
# session ends or is killed, so is the server.
namespace=(unshare --net --pid --fork --kill-child)
if ! "${namespace[@]}" true 2>/dev/null; then
  namespace=(unshare --map-root-user --net --pid --fork --kill-child)
  "${namespace[@]}" true 2>/dev/null || skip "no private network namespace can be made here (unshare --net)"
fi

make_reply_board

config=$work/jamnntpd
mkdir -p "$config"
printf 'REPLIES A 2:250/1 %s/replies/replies\n' "$board" >"$config/groups"
printf '127.0.0.1 A -\n' >"$config/allow"  # read the groups of access group A, post in none
: >"$config/users"
# The packaged table turns code page 437 into UTF-8; a text is taken for
# CP437 only by its CHRS line (there is no defaultread).
cat >"$config/xlat" <<'XLAT'
chsdir /usr/share/jamnntpd/unicode/xlat
read CP437 utf-8 437_utf.chs
defaultpost iso-8859-1
post iso-8859-1 LATIN-1
XLAT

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

if ! "${namespace[@]}" bash "$here/jamnntpd_session.sh" "$jamnntpd" "$config" REPLIES >articles.txt 2>session.err; then
  fail "the session with jamnntpd: $(cat session.err)"
fi
served=$(awk '$1 == 211 { print $2 }' articles.txt)
[ "$served" = 5 ] || fail "jamnntpd counts '$served' articles in the reply area, not 5: $(head -3 articles.txt)"
theirs=$(peer_listing articles.txt)
expect_same_listing jamnntpd "$theirs"
expect_replies "$theirs"

finish_reply_board_test "jamnntpd reads the JAM reply area" "$config/log"
