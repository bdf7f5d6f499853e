#!/usr/bin/env bash
# The inside of a test's Wayland session (see wayland_session.h): run as the
# first process of a PID namespace of its own, made by `unshare --pid --fork`,
# so that everything started here ends when this script does.
#
#   wayland_session.sh FOLDER USER GROUP WIDTH HEIGHT SHIM PORTAL
#
# FOLDER is the session's folder (made by the caller; its "work" folder is
# for the test's files); USER and GROUP the ids everything runs as (sway
# refuses root), or "-" to run as the caller; WIDTH x HEIGHT the size of the
# one headless output; SHIM the test-only library that makes the screen-cast
# backend work on a compositor without a GPU ("-": none); PORTAL "portal" to
# start the desktop portal with its wlroots backend, "noportal" to leave it
# out (and keep D-Bus from starting it).
#
# It prints "env NAME=VALUE" lines for a client of the session, then "ready"
# (or "failed WHY"). It then reads commands on stdin, one a line, and answers
# each with "ok" or "failed WHY":
#   portal-start   start the portal and its backend, wait until both answer
#   portal-stop    end them, and keep D-Bus from starting the portal again
# At the end of stdin it ends, and the session with it.
set -u

folder=$1 user=$2 group=$3 width=$4 height=$5 shim=$6 portal=$7
runtime=$folder/runtime
home=$folder/home
logs=$folder/logs
work=$folder/work
services=$home/.local/share/dbus-1/services
mkdir -p "$runtime" "$home/.config/xdg-desktop-portal-wlr" "$services" "$folder/portals" \
  "$logs" "$work"
chmod 700 "$runtime"

session_env=(
  PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin
  LANG=C.UTF-8
  HOME="$home"
  XDG_RUNTIME_DIR="$runtime"
  XDG_CONFIG_HOME="$home/.config"
  XDG_DATA_HOME="$home/.local/share"
  XDG_CACHE_HOME="$home/.cache"
  XDG_CURRENT_DESKTOP=sway
  XDG_SESSION_TYPE=wayland
  XDG_DESKTOP_PORTAL_DIR="$folder/portals"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
)

# Runs a command as the session's user with the session's environment; with
# --exec first in place of the shell (for `as_user --exec ... &`, so that $!
# is the command's own process).
as_user() {
  local how=()
  if [ "$1" = "--exec" ]; then
    how=(exec)
    shift
  fi
  if [ "$user" = "-" ]; then
    "${how[@]}" env -i "${session_env[@]}" "$@"
  else
    "${how[@]}" setpriv --reuid="$user" --regid="$group" --clear-groups -- \
      env -i "${session_env[@]}" "$@"
  fi
}

# Waits until the command succeeds, at most $1 tenths of a second.
retry() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

fail() {
  echo "failed $*"
  exit 1
}

# The compositor: one headless output, software rendering, no XWayland.
# Windows float at their own size, as on a desktop, without borders.
cat >"$folder/sway.conf" <<CONF
output HEADLESS-1 resolution ${width}x${height} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
for_window [app_id=".*"] floating enable
CONF

# The session bus's services live in the session's own folder first: the
# document portal cannot mount its file system here, so its service is
# pointed away (or the portal would wait for it); so is the portal's while
# the portal is to be missing; the wlroots backend always gets the library.
point_away() {
  printf '[D-BUS Service]\nName=%s\nExec=/bin/false\n' "$1" >"$services/$1.service"
}
point_away org.freedesktop.portal.Documents
point_away org.freedesktop.portal.Desktop
shim_env=()
[ "$shim" != "-" ] && shim_env=(LD_PRELOAD="$shim")
printf '[D-BUS Service]\nName=%s\nExec=/usr/bin/env %s /usr/libexec/xdg-desktop-portal-wlr\n' \
  org.freedesktop.impl.portal.desktop.wlr "${shim_env[*]}" \
  >"$services/org.freedesktop.impl.portal.desktop.wlr.service"

# The screen cast's portal with the wlroots backend only, which casts the
# one output without asking.
cp /usr/share/xdg-desktop-portal/portals/wlr.portal "$folder/portals/"
cat >"$home/.config/xdg-desktop-portal-wlr/config" <<CONF
[screencast]
chooser_type=none
output_name=HEADLESS-1
CONF
if [ "$user" != "-" ]; then chown -R "$user:$group" "$runtime" "$home" "$logs" "$work"; fi

as_user --exec WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_HEADLESS_OUTPUTS=1 sway --config "$folder/sway.conf" >"$logs/sway.log" 2>&1 &
# The first socket matching the pattern.
find_socket() {
  local f
  for f in $1; do
    if [ -S "$f" ]; then
      echo "$f"
      return 0
    fi
  done
  return 1
}
find_wayland() { find_socket "$runtime/wayland-[0-9]"; }
find_sway() { find_socket "$runtime/sway-ipc.*.sock"; }
retry 100 find_wayland || fail "sway did not start (see $logs/sway.log)"
retry 100 find_sway || fail "sway's IPC socket did not appear"
session_env+=(WAYLAND_DISPLAY="$(basename "$(find_wayland)")" SWAYSOCK="$(find_sway)")
retry 100 as_user swaymsg -t get_outputs || fail "sway does not answer (see $logs/sway.log)"

as_user --exec dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" \
  >"$logs/dbus.log" 2>&1 &
bus() {
  as_user dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus "$@"
}
retry 100 bus org.freedesktop.DBus.Peer.Ping || fail "the session bus did not start"

# PipeWire and its session manager (without it no stream gets linked);
# before the portal, which needs PipeWire.
as_user --exec pipewire >"$logs/pipewire.log" 2>&1 &
retry 100 test -S "$runtime/pipewire-0" || fail "pipewire did not start"
as_user --exec wireplumber >"$logs/wireplumber.log" 2>&1 &

backend_pid=""
portal_pid=""
# Whether a name is on the bus (asked without starting its service).
owned() { bus org.freedesktop.DBus.NameHasOwner string:"$1" | grep -q "boolean true"; }
answers() {
  owned "$1" && as_user dbus-send --session --dest="$1" --print-reply \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping
}
# Each started here rather than on the first call, and waited for: a call
# that reaches a backend still starting can go unanswered for long.
portal_start() {
  rm -f "$services/org.freedesktop.portal.Desktop.service"
  bus org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1
  if [ -z "$backend_pid" ]; then
    as_user --exec "${shim_env[@]}" /usr/libexec/xdg-desktop-portal-wlr -l DEBUG \
      >>"$logs/portal-wlr.log" 2>&1 &
    backend_pid=$!
  fi
  retry 100 answers org.freedesktop.impl.portal.desktop.wlr || return 1
  if [ -z "$portal_pid" ]; then
    as_user --exec /usr/libexec/xdg-desktop-portal -v >>"$logs/portal.log" 2>&1 &
    portal_pid=$!
  fi
  retry 100 answers org.freedesktop.portal.Desktop
}
portal_stop() {
  point_away org.freedesktop.portal.Desktop
  bus org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1
  for pid in $portal_pid $backend_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  portal_pid=""
  backend_pid=""
}
if [ "$portal" = "portal" ]; then
  portal_start || fail "the portal did not answer (see $logs)"
fi

for entry in "${session_env[@]}"; do echo "env $entry"; done
echo "ready"
while read -r command; do
  case "$command" in
    portal-start) if portal_start; then echo ok; else echo "failed the portal did not answer"; fi ;;
    portal-stop) portal_stop; echo ok ;;
    *) echo "failed unknown command $command" ;;
  esac
done
