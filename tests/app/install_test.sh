#!/usr/bin/env bash
# Installs the program into a temporary prefix and uses the installed copy as
# a clerk would: the menu entry and icon are where desktops look, the program
# starts the bundled service found beside itself on the address given with
# --service (over the one in the clerk's settings), recognises a card opened
# with it, exports the row to the documents folder, and writes nothing into
# the prefix. Given a PREFIX, the copy installed there (by the package) is
# used instead, and its own folders must stay unwritten.
#   install_test.sh BUILD_DIR CARD_PICTURE EXPECTED_ID_NUMBER [PREFIX]
set -euo pipefail
build=$1 card=$2 id_number=$3 installed=${4:-}

work=$(mktemp -d)
xvfb_pid= program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

if [ -n "$installed" ]; then
  prefix=$installed
  watched=(bin/yanming lib/yanming)
else
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  watched=(.)
fi

# Where things go.
for f in bin/yanming share/applications/yanming.desktop \
         share/icons/hicolor/48x48/apps/yanming.png share/icons/hicolor/64x64/apps/yanming.png \
         lib/yanming/ocr-service/src/main.js lib/yanming/ocr-service/node_modules/onnxruntime-node/package.json; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/yanming" ] || fail "the program is not executable"
for f in eslint prettier baidu-aip-sdk .bin; do
  [ ! -e "$prefix/lib/yanming/ocr-service/node_modules/$f" ] || fail "the test tool $f was installed"
done
[ "$(readlink -f "$prefix/bin/yanming-ocr")" = "$(readlink -f "$prefix/lib/yanming/ocr-service/bin/yanming-ocr")" ] \
  || fail "bin/yanming-ocr does not lead to the installed service"
[ "$(head -c 8 "$prefix/share/icons/hicolor/64x64/apps/yanming.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "the icon is no PNG"
entry=$prefix/share/applications/yanming.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx 'Name=雁鸣证读' "$entry" || fail "the entry's name"
grep -qx 'MimeType=image/jpeg;image/png;' "$entry" || fail "the entry's picture types"
grep -qx 'Icon=yanming' "$entry" || fail "the entry's icon"
grep -q '^Exec=yanming %f$' "$entry" || fail "the entry's command"

# The clerk's own folders, empty; the installed copy's folder is not theirs.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
unset XDG_DOCUMENTS_DIR WAYLAND_DISPLAY
before=$(cd "$prefix" && find "${watched[@]}" -printf '%p %s %T@\n' | sort)

# A display of our own.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb

# A free port: the service is started there by the program itself.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# The clerk's settings name another address, where nothing answers: the
# command line wins for the run.
mkdir -p "$XDG_CONFIG_HOME/yanming"
printf '[ocr]\nbase_url=http://127.0.0.1:1\n' > "$XDG_CONFIG_HOME/yanming/yanming.ini"
cp "$card" "$work/card.jpg"
"$prefix/bin/yanming" --service "http://127.0.0.1:$port" "$work/card.jpg" &
program_pid=$!

window=$(timeout 120 xdotool search --sync --onlyvisible --name '^雁鸣证读$' | head -n1) \
  || fail "the main window did not appear"

# Export the table as text (third item of the table's menu) until the card's
# row is in the file, answering the success question with Cancel.
exported=
for _ in $(seq 60); do
  sleep 2
  xdotool mousemove --window "$window" 600 300 click 3
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Return
  question=$(timeout 10 xdotool search --sync --onlyvisible --name '^温馨提示：$' | head -n1) \
    || fail "no question after the export"
  xdotool windowfocus --sync "$question" key --clearmodifiers Escape
  if grep -qs "$id_number" "$HOME"/Documents/*.txt 2>/dev/null; then exported=yes; break; fi
done
[ -n "$exported" ] || fail "no export holds the card's number $id_number ($(ls "$HOME"/Documents 2>&1))"

# Escape closes the window; nothing is left unexported, so it closes at once.
xdotool windowfocus --sync "$window" key --clearmodifiers Escape
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
wait "$program_pid" || fail "the program ended with an error"
program_pid=

after=$(cd "$prefix" && find "${watched[@]}" -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the program wrote into the prefix: $(diff <(echo "$before") <(echo "$after"))"
echo "install_test: installed copy recognised the card and exported it to $HOME/Documents"
