#!/usr/bin/env bash
# The Debian package: builds it in a Release build directory of its own
# (install prefix /usr, programs only), then checks its control data and
# file list with dpkg-deb, unpacks it into a scratch root with dpkg -x and
# runs the programs from there. Exit 77 (skipped) without dpkg-deb.
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3
for tool in dpkg-deb dpkg cpack; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

fail=0
check() { # check DESCRIPTION COMMAND...: reports a failed check and goes on
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARVELIN_TESTS=OFF > "$build_dir.log" 2>&1
cmake --build "$build_dir" -j "$(( ($(nproc) + 1) / 2 ))" >> "$build_dir.log" 2>&1 || { tail -n 30 "$build_dir.log"; exit 1; }
rm -f "$build_dir"/tarvelin_*.deb
(cd "$build_dir" && cpack -G DEB) >> "$build_dir.log" 2>&1 || { tail -n 30 "$build_dir.log"; exit 1; }
deb=$(ls "$build_dir"/tarvelin_"$version"_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = tarvelin
check "version $version" test "$(field Version)" = "$version"
check "depends on ncurses" grep -q 'libncursesw6' <<< "$(field Depends)"
check "recommends efax and libtiff-tools" test "$(field Recommends)" = "efax, libtiff-tools"
check "suggests hylafax-client, mgetty-fax and netpbm" test "$(field Suggests)" = "hylafax-client, mgetty-fax, netpbm"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in usr/bin/tarvelin usr/bin/tarvelin-batch usr/bin/tarvelin-msg usr/bin/txt2fax \
    usr/bin/faxsend-efax usr/bin/faxsend-hylafax usr/bin/faxsend-mgetty usr/bin/faxsend-outbox \
    usr/share/man/man1/tarvelin.1.gz usr/share/man/man1/tarvelin-batch.1.gz usr/share/man/man1/tarvelin-msg.1.gz \
    usr/share/man/man1/txt2fax.1.gz usr/share/man/man1/faxsend-efax.1.gz usr/share/man/man1/faxsend-hylafax.1.gz \
    usr/share/man/man1/faxsend-mgetty.1.gz usr/share/man/man1/faxsend-outbox.1.gz usr/share/man/man5/tarvelin.cfg.5.gz \
    usr/share/doc/tarvelin/Tarvelin.doc usr/share/doc/tarvelin/README.md usr/share/doc/tarvelin/changelog.gz \
    usr/share/doc/tarvelin/examples/Tarvelin.cfg usr/share/doc/tarvelin/examples/tarvelin.default \
    usr/share/doc/tarvelin/examples/crontab usr/share/doc/tarvelin/examples/logrotate \
    usr/lib/systemd/system/tarvelin.service usr/lib/systemd/system/tarvelin.timer; do
  check "holds /$path" grep -qx "./$path" <<< "$files"
done
check "nothing outside /usr" test -z "$(grep -v '^\./usr/' <<< "$files" | grep -v '^\./$' || true)"

root=$build_dir/root
rm -rf "$root" && mkdir -p "$root"
dpkg -x "$deb" "$root"
for program in tarvelin tarvelin-batch tarvelin-msg; do
  check "$program --version from the unpacked package" \
    test "$("$root/usr/bin/$program" --version)" = "$program $version"
  if command -v readelf >/dev/null; then
    check "$program is stripped" bash -c "! readelf -S '$root/usr/bin/$program' | grep -qE '\.symtab|\.debug_'"
  fi
done
check "the unpacked pages open with man" \
  bash -c "command -v man >/dev/null || exit 0; MANPATH='$root/usr/share/man' man -P cat tarvelin.cfg 2>/dev/null | grep -q 'The 13 lines'"

[ $fail -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
