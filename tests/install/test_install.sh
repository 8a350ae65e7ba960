#!/usr/bin/env bash
# Installs the built program into a temporary prefix and checks what a desktop
# finds there: exactly the expected files, a launcher entry that the
# freedesktop validator accepts and that starts the installed program, and
# AppStream metainfo that appstreamcli accepts.
set -euo pipefail
build=${TAVIMOR_BUILD:?the build folder}
prefix=$(mktemp -d /tmp/tavimor-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A test build refuses to be installed unless asked for explicitly.
if grep -qx 'TAVIMOR_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --install "$build" --prefix "$prefix/refused" >"$prefix/refused.log" 2>&1 &&
    fail "a test build was installed without TAVIMOR_INSTALL_TEST_BUILD=1"
  grep -q "test build" "$prefix/refused.log" || fail "no reason given: $(cat "$prefix/refused.log")"
  export TAVIMOR_INSTALL_TEST_BUILD=1
fi

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "cmake --install"; }
rm -f "$prefix.log"
rm -rf "$prefix/refused" "$prefix/refused.log"

expected="bin/tavimor
share/applications/com.tavimor.app.desktop
share/metainfo/com.tavimor.app.metainfo.xml"
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/com.tavimor.app.png"
done
expected+=$'\n'"share/icons/hicolor/scalable/apps/com.tavimor.app.svg"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's#^\./##' | sort)
diff <(sort <<<"$expected") <(echo "$actual") || fail "installed files differ from the expected list (< expected, > installed)"

[[ -x "$prefix/bin/tavimor" ]] || fail "the program is not executable"
for size in 16 48 256; do
  head -c 24 "$prefix/share/icons/hicolor/${size}x${size}/apps/com.tavimor.app.png" | od -An -tx1 | tr -d ' \n' |
    grep -q "^89504e470d0a1a0a0000000d49484452$(printf '%08x%08x' "$size" "$size")$" ||
    fail "the ${size}x${size} icon is not a PNG of that size"
done

entry=$prefix/share/applications/com.tavimor.app.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the launcher entry"
grep -qx "Exec=$prefix/bin/tavimor" "$entry" || fail "the launcher does not start the installed program: $(grep ^Exec "$entry")"
grep -qx "Icon=com.tavimor.app" "$entry" || fail "the launcher entry names no theme icon"

appstreamcli validate --no-net "$prefix/share/metainfo/com.tavimor.app.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
echo "PASS: install into a prefix"
