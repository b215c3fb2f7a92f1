#!/usr/bin/env bash
# Records what each program on the test desktop asks the clipboard's owner
# for as it pastes: one paste; one the owner refuses, then the next; two
# pastes pressed while the program was stopped (SIGSTOP), answered or
# refused. Run on a desktop of its own:
#
#   tests/desktop/run-under-xvfb.sh tests/desktop/record-pastes.sh \
#     build/tests/pellix-clipboard-log build/tests/pellix-textfield tests/desktop/pastes
#
# Each case leaves <program>.<case>.log in the folder (see ClipboardLogApp.cpp
# for the lines). Programs: the Qt field (QLineEdit, QTextEdit, and the
# line's context menu by keyboard), mousepad's text view (Ctrl+V and its
# context menu), a GTK entry (mousepad's search field) and xterm
# (Shift+Insert and the middle button, which paste the primary selection).
set -u
log=$1 textfield=$2 out=$3
mkdir -p "$out"
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 7<>"$fifo"
rm -f "$fifo"
owner() { echo "$*" >&7; sleep 0.2; }
start_owner() { "$log" <&7 >/dev/null 2>"$1" & ownerpid=$!; sleep 0.5; }
stop_owner() { echo quit >&7; wait "$ownerpid" 2>/dev/null; }
export GSETTINGS_BACKEND=memory

# $1 the program's name, $2 what focuses its field, $3 its process; PASTE pastes.
scenarios() {
  local name=$1 focus=$2 pid=$3
  start_owner "$out/$name.one.log"; owner answer hello; owner take
  $focus; sleep 1; owner mark paste; $PASTE; sleep 2.5; stop_owner

  start_owner "$out/$name.refused.log"; owner refuse; owner take
  $focus; sleep 1; owner mark paste-refused; $PASTE; sleep 3
  owner answer hello; owner mark next-paste; $PASTE; sleep 2.5; stop_owner

  for answer in "answer hello" refuse; do
    case=stopped; [ "$answer" = refuse ] && case=stopped-refused
    start_owner "$out/$name.$case.log"; owner $answer; owner take
    $focus; sleep 1; kill -STOP "$pid"
    owner mark paste-1-stopped; $PASTE; sleep 0.5; owner mark paste-2-stopped; $PASTE; sleep 1
    owner mark wake; kill -CONT "$pid"; sleep 3
    if [ "$answer" = refuse ]; then owner answer hello; owner mark next-paste; $PASTE; sleep 2.5; fi
    stop_owner
  done
}

coproc TF { "$textfield"; }
read -r ready <&"${TF[0]}"; tfpid=${ready#ready }
tf() { echo "$*" >&"${TF[1]}"; read -r _ <&"${TF[0]}"; }
focus_line() { tf focus line; }
focus_area() { tf focus area; }
PASTE="xdotool key --clearmodifiers ctrl+v"
scenarios qt-lineedit focus_line "$tfpid"
scenarios qt-textedit focus_area "$tfpid"
PASTE="eval xdotool key --clearmodifiers Menu; sleep 0.7; xdotool key p"
scenarios qt-lineedit-menu focus_line "$tfpid"
tf quit

doc=$(mktemp --suffix=.txt)
mousepad "$doc" >/dev/null 2>&1 &
mppid=$!
for _ in $(seq 100); do mw=$(xdotool search --onlyvisible --pid $mppid 2>/dev/null | head -1); [ -n "$mw" ] && break; sleep 0.2; done
focus_mp() { xdotool windowactivate --sync "$mw"; }
focus_entry() { xdotool windowactivate --sync "$mw"; xdotool key --clearmodifiers ctrl+f; sleep 0.5; }
PASTE="xdotool key --clearmodifiers ctrl+v"
scenarios mousepad focus_mp $mppid
scenarios gtk-entry focus_entry $mppid
PASTE="eval xdotool key --clearmodifiers Menu; sleep 0.7; xdotool key p"
scenarios mousepad-menu focus_mp $mppid
kill $mppid
rm -f "$doc"

xterm -geometry 80x20+0+0 -e sh -c 'cat > /dev/null' &
xtpid=$!
for _ in $(seq 100); do xw=$(xdotool search --onlyvisible --pid $xtpid 2>/dev/null | head -1); [ -n "$xw" ] && break; sleep 0.2; done
focus_xt() { xdotool windowactivate --sync "$xw"; xdotool mousemove --window "$xw" 100 100; }
PASTE="xdotool key --clearmodifiers shift+Insert"
scenarios xterm-shift-insert focus_xt $xtpid
PASTE="xdotool click 2"
scenarios xterm-middle focus_xt $xtpid
kill $xtpid
