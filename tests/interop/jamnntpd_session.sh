#!/usr/bin/env bash
# One NNTP session with JamNNTPd, run by jamnntpd_test.sh inside a private
# network namespace (JamNNTPd binds every address, so it never runs
# outside one): brings loopback up, starts jamnntpd on it with the
# configuration files of CONFIG_DIR, selects GROUP and prints the server's
# answer to it and to ARTICLE for each of its article numbers. jamnntpd is
# stopped when the session ends.
#
# Usage: jamnntpd_session.sh JAMNNTPD CONFIG_DIR GROUP
# Exit codes: 0 every answer came, 1 otherwise (the reason on standard error).
set -u

jamnntpd=$1 dir=$2 group=$3
port=119

ip link set lo up || { echo "loopback cannot be brought up" >&2; exit 1; }
"$jamnntpd" -noencode -noecholog -p "$port" -g "$dir/groups" -a "$dir/allow" -u "$dir/users" -x "$dir/xlat" \
  -l "$dir/log" </dev/null >"$dir/server.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT

# The server is ready once it takes a connection (at most 10 s).
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  kill -0 "$server" 2>/dev/null || { echo "jamnntpd ended: $(cat "$dir/server.out")" >&2; exit 1; }
  sleep 0.1
done
exec 3<>"/dev/tcp/127.0.0.1/$port" || { echo "jamnntpd takes no connection on port $port" >&2; exit 1; }

# answer: one status line, printed without its CR.
answer() {
  IFS= read -r -t 10 line <&3 || { echo "no answer from jamnntpd" >&2; exit 1; }
  line=${line%$'\r'}
  printf '%s\n' "$line"
}
# article_lines: the lines of an article up to the closing "." line.
article_lines() {
  while IFS= read -r -t 10 line <&3; do
    line=${line%$'\r'}
    printf '%s\n' "$line"
    [ "$line" = . ] && return 0
  done
  echo "an article from jamnntpd ends before its closing line" >&2
  exit 1
}

answer
printf 'GROUP %s\r\n' "$group" >&3
answer
read -r code _ first last _ <<<"$line"
[ "$code" = 211 ] || { echo "jamnntpd does not serve $group: $line" >&2; exit 1; }
for ((number = first; number <= last; number++)); do
  printf 'ARTICLE %d\r\n' "$number" >&3
  answer
  case $line in 220\ *) article_lines ;; esac
done
printf 'QUIT\r\n' >&3
answer
