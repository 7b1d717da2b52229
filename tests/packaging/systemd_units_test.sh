#!/usr/bin/env bash
# The systemd service and timer of contrib/systemd/ pass systemd-analyze
# verify, their Documentation= pages taken from doc/man/. Exit 77 (skipped)
# without systemd-analyze.
#   systemd_units_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
command -v systemd-analyze >/dev/null || { echo "skipped: systemd-analyze is not installed"; exit 77; }
man_tree=$(mktemp -d)
trap 'rm -rf "$man_tree"' EXIT
mkdir -p "$man_tree/man1" "$man_tree/man5"
cp "$source_dir"/doc/man/*.1 "$man_tree/man1/"
cp "$source_dir"/doc/man/*.5 "$man_tree/man5/"
man_option=--man=yes
command -v man >/dev/null || man_option=--man=no
MANPATH=$man_tree SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$man_option" \
  "$source_dir/contrib/systemd/tarvelin.service" "$source_dir/contrib/systemd/tarvelin.timer"
echo "1 passed, 0 failed"
