#!/usr/bin/env bash
# --version and --help answer on a terminal without a display, and the program
# and its bundled service say the version CMake's project() gives.
#   version_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
fail() { echo "version_test: $*" >&2; exit 1; }
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

out=$("${no_display[@]}" "$build/yanming" --version) || fail "yanming --version failed"
[ "$out" = "yanming $version" ] || fail "yanming --version said: $out"
out=$("${no_display[@]}" "$build/yanming" --help) || fail "yanming --help failed"
[[ "$out" == "usage: yanming "* && "$out" == *--version* ]] || fail "yanming --help said: $out"
# A line with a mistake is still refused, with the usage text, once the
# toolkit has taken its own options.
set +e
err=$(QT_QPA_PLATFORM=offscreen "$build/yanming" --version --no-such-option 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 2 ] && [[ "$err" == *"unknown option --no-such-option"* ]] \
  || fail "a bad option gave $status: $err"
out=$("$build/yanming-ocr" --version) || fail "yanming-ocr --version failed"
[ "$out" = "yanming-ocr $version" ] || fail "yanming-ocr --version said: $out"
echo "version_test: yanming and yanming-ocr are $version, without a display"
