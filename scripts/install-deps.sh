#!/usr/bin/env bash
# Installs everything that building, running and testing Mervato needs.
# Idempotent: when every package and font is already present it does nothing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  # toolchain
  build-essential clang lld cmake ninja-build ccache pkg-config git
  # the C++ style check (the release that formats as .clang-format expects)
  clang-format-14
  # the functions' size check (the release of the compiler, whose
  # precompiled headers it reads)
  clang-tidy-14
  # Qt 6 and the QML modules the screens load at run time
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  qt6-pdf-dev qt6-networkauth-dev qt6-httpserver-dev qt6-websockets-dev qt6-5compat-dev
  qt6-svg-dev qt6-qpa-plugins libqt6sql6-sqlite
  # the desktop's own file dialogs where the desktop has them (GTK)
  qt6-gtk-platformtheme
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtqml-workerscript qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtqml-models qml6-module-qt-labs-qmlmodels
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  qml6-module-qtquick-pdf qml6-module-qt5compat-graphicaleffects
  # libraries
  libsqlite3-dev libsqlitecpp-dev qcoro-qt6-dev libquazip1-qt6-dev libxlsxwriter-dev
  qtkeychain-qt6-dev
  libbenchmark-dev libgl1-mesa-dev
  # the floor of the export's benchmark: VACUUM INTO as the sqlite3 program runs it
  sqlite3
  # fonts: icons, colour flags, fallback
  fonts-material-design-icons-iconfont fonts-noto-color-emoji fonts-noto-core fontconfig
  # running headless, screenshots, document checks, spreadsheet fixtures
  libgl1-mesa-dri xvfb xauth poppler-utils python3 python3-openpyxl python3-xlwt
  # driving the program under Xvfb in the memory benchmark and the host's
  # tests (which send the window manager's close through xcb)
  xdotool libxcb1-dev
  # a btrfs disk on a loop file, where the start-up guard's tests run a row
  # on that file system (its lock list's device numbers differ from stat's)
  btrfs-progs
  # FAT and exFAT sticks on loop files, through their FUSE drivers where the
  # kernel has none: the export's tests of a stick plugged back anew
  dosfstools fusefat exfatprogs exfat-fuse
  # a folder shared through FUSE (as from another computer), where the
  # export's tests read an older backup from beneath the mount
  bindfs
  # fetching the two font families
  nodejs npm
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # a package satisfied by another provider (node from elsewhere) is fine
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Fonts: Tajawal for the screens, Cairo for documents. Fetched from the npm
# registry into a cache folder that git ignores; never committed.
FONT_CACHE="$ROOT/.cache/fonts"
mkdir -p "$FONT_CACHE"
fetch_font() {
  local pkg="$1" family="$2"; shift 2
  local dest="$FONT_CACHE/$family"
  local ok=1
  for f in "$@"; do [ -s "$dest/$f" ] || ok=0; done
  [ "$ok" = 1 ] && return 0
  echo "install-deps: fetching $pkg"
  local tmp
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm pack --silent "$pkg" >/dev/null)
  tar -xzf "$tmp"/*.tgz -C "$tmp"
  mkdir -p "$dest"
  find "$tmp/package" -name '*.ttf' -exec cp {} "$dest/" \;
  rm -rf "$tmp"
  # the npm packages name faces like Cairo_700Bold.ttf; give them plain names
  for f in "$dest"/*_*.ttf; do
    [ -e "$f" ] || continue
    local base weight
    base="$(basename "$f" .ttf)"
    weight="${base#*_[0-9][0-9][0-9]}"
    mv -f "$f" "$dest/$family-$weight.ttf"
  done
  for f in "$@"; do
    if [ ! -s "$dest/$f" ]; then echo "install-deps: $pkg lacks $f" >&2; exit 1; fi
  done
}
fetch_font @expo-google-fonts/tajawal Tajawal Tajawal-Regular.ttf Tajawal-Medium.ttf Tajawal-Bold.ttf
fetch_font @expo-google-fonts/cairo Cairo Cairo-ExtraBold.ttf Cairo-SemiBold.ttf Cairo-Medium.ttf Cairo-Regular.ttf
