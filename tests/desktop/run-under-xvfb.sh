#!/usr/bin/env bash
# Runs a command on a desktop of its own: an Xvfb server on a free display,
# openbox in its stock configuration (which binds Super+E itself, as many
# desktops bind their own keys), a private D-Bus session and an accessibility
# bus that is switched on; with PELLIX_READER naming the reader program, an
# accessibility client reads the programs under test all the while.
# Everything started here is stopped again when the command ends, fails or
# is interrupted, so several runs can share one machine.
# The screen is 1280x800 unless PELLIX_SCREEN names another size (such as
# PELLIX_SCREEN=1024x600 for a small laptop's).
set -u

screen=${PELLIX_SCREEN:-1280x800}
if ! [[ $screen =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "run-under-xvfb: PELLIX_SCREEN must be WIDTHxHEIGHT, such as 1024x600" >&2
  exit 2
fi

if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/pellix-desktop.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export HOME="$work"

# Each start below is waited for up to 30 s (600 rounds of 0.05 s): a machine
# with every core busy may take that long, an idle one a fraction of a second.
# -displayfd picks a free display and writes its number once it listens.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 600); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "run-under-xvfb: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# HOME is a fresh folder, so openbox reads the system's own configuration
# (/etc/xdg/openbox/rc.xml). It manages the display once it announces itself
# on the root window.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "run-under-xvfb: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
launcher=$!
pids+=($launcher)
# Asked only once the launcher holds its name: a call to the name before
# that makes the session bus start a second launcher, and on a busy machine
# the two can end each other, leaving the desktop with no accessibility bus.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 600); do
  owned && break
  sleep 0.05
done
if ! owned || ! kill -0 "$launcher" 2>/dev/null; then
  echo "run-under-xvfb: the accessibility bus did not start" >&2
  cat "$work/atspi.log" >&2
  exit 1
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

export QT_QPA_PLATFORM=xcb
# An accessibility client reading every Qt program of the desktop the whole
# time, as a screen reader would (tests/desktop/AccessibilityReader.cpp).
if [ -n "${PELLIX_READER:-}" ]; then
  "$PELLIX_READER" >"$work/reader.log" 2>&1 &
  pids+=($!)
fi
"$@"
