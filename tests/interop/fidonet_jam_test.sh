#!/usr/bin/env bash
# The replies Tarvelin posts in a JAM reply area, read by the npm package
# fidonet-jam (a JAM reader for Node.js): the board of
# reply_board_common.sh, its reply area read with fidonet_jam_listing.js.
# Every message, with its sender, recipient, subject, date written,
# attribute bits (private among them), control lines and text, must be what
# `tarvelin-msg read` shows of it.
#
# Usage: fidonet_jam_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR
# Exit codes: 0 passed, 1 failed, 77 skipped (node or fidonet-jam is not
# installed; .ci/run installs it with npm install -g).
set -u

[ $# -eq 4 ] || { echo "usage: fidonet_jam_test.sh TARVELIN TARVELIN_MSG TARVELIN_BATCH CONTRIB_DIR"; exit 1; }
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/reply_board_common.sh"
start_reply_board_test "$@" tarvelin-fidonet-jam

command -v node >/dev/null || skip "node is not installed (Debian package nodejs)"
global_modules=$(npm root -g 2>/dev/null) || global_modules=
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}${global_modules:+$global_modules:}/usr/local/lib/node_modules:/usr/lib/node_modules
node -e "require('fidonet-jam')" 2>/dev/null || skip "the npm package fidonet-jam is not installed (npm install -g fidonet-jam)"

make_reply_board

# A JAM timestamp counts the seconds of the writer's local clock as if it
# were UTC: read in UTC, it gives back the date and time as written.
if ! TZ=UTC node "$here/fidonet_jam_listing.js" "$board/replies/replies" >listing.txt 2>reader.err; then
  fail "fidonet-jam cannot read the reply area: $(cat reader.err)"
fi
theirs=$(cat listing.txt)
expect_same_listing fidonet-jam "$theirs"
expect_replies "$theirs"

finish_reply_board_test "fidonet-jam reads the JAM reply area"
