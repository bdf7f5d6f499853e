# Sourced by scripts/run and scripts/demo: the environment the window is
# started with. It takes its scale from the desktop itself (Xft.dpi on X11,
# the output's scale on Wayland), so nothing here sets one.
#
# The browser view shows live search pages with their scripts and ads, so it
# keeps Chromium's sandbox. Only for root, where the sandbox cannot start, is
# it turned off (as the program itself decides); that is said once on stderr
# with how to run as an ordinary user.
#
#   run_env_apply SCRIPT   exports the variables; SCRIPT names the caller in
#                          the line for root
#   run_env_print SCRIPT   the same, and prints them as NAME=value lines
run_env_names=()

run_env_set() {
  export "$1=$2"
  run_env_names+=("$1")
}

run_env_apply() {
  if [ "$(id -u)" -eq 0 ]; then
    run_env_set QTWEBENGINE_DISABLE_SANDBOX 1
    echo "$1: running as root, so the browser view shows web pages without its sandbox;" \
      "run $1 as your own user instead (it asks for sudo only to install packages)" >&2
  fi
}

run_env_print() {
  run_env_apply "$1"
  local name
  for name in "${run_env_names[@]}"; do
    printf '%s=%s\n' "$name" "${!name}"
  done
}
