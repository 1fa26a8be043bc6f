#!/usr/bin/env bash
# Shows a test notification a few seconds ahead through the desktop's notification service and
# takes a screenshot of it, on a virtual screen with its own session bus and notification daemon.
#
#   bash scripts/notification-check.sh [OUT.png] [BUILD_DIR]
#
# With a per-user service manager (systemd --user) the notification is scheduled the way the
# game schedules its own, as a user timer that runs velmora-notify; without one it says so and
# runs velmora-notify itself after the same wait. Installs what the check needs (Debian).
set -euo pipefail

out=${1:-/tmp/velmora-notification.png}
build=${2:-build/default}
notify="$build/apps/velmora-notify"
delay=3
[[ -x $notify ]] || { echo "notification-check: no $notify (build first)" >&2; exit 1; }

need=()
for p in xvfb dunst dbus-bin x11-apps netpbm fonts-noto-cjk fonts-noto-color-emoji; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

# A free display number.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

# A private session bus with dunst as its notification service.
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | {
  read -r addr; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS='$addr'; bus_pid=$pid"; })"
pids+=("$bus_pid")
cat >"$work/dunstrc" <<'CONF'
[global]
    font = Noto Sans CJK KR 13
    origin = top-right
    offset = 24x24
    width = 420
    frame_width = 2
    frame_color = "#DFC7A6"
    corner_radius = 10
    padding = 14
    horizontal_padding = 14
    icon_position = left
    min_icon_size = 48
    max_icon_size = 64
[urgency_normal]
    background = "#FFFBF4"
    foreground = "#5E3F2D"
    timeout = 0
CONF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
sleep 1

icon="$build/content/art/ui/icon_0.png"
args=(--app-name Velmora --title "Velmora: Paper Puzzle" --body "특별한 보상을 받으세요! 🎁 3 가지 힌트 무료!"
      --urgency normal --category x-velmora.comeback_notification)
[[ -f $icon ]] && args+=(--icon "$(realpath "$icon")")
if [[ -S ${XDG_RUNTIME_DIR:-/nonexistent}/systemd/private ]]; then
  systemd-run --user --quiet --collect --unit="velmora-notify-check-$$" --on-active="${delay}s" \
    --setenv=DISPLAY="$DISPLAY" --setenv=DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    -- "$(realpath "$notify")" "${args[@]}"
  echo "notification-check: scheduled as user timer velmora-notify-check-$$ in ${delay}s"
else
  echo "notification-check: no per-user service manager here; velmora-notify runs itself in ${delay}s"
  (sleep "$delay"; "$notify" "${args[@]}") &
fi
sleep $((delay + 2))
mkdir -p "$(dirname "$out")"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out"
echo "notification-check: $out"
