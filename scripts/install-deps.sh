#!/usr/bin/env bash
# Installs every Debian package that building, baking, playing and testing need.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # libraries
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libcurl4-openssl-dev libssl-dev libsqlite3-dev sqlite3 libsodium-dev
  nlohmann-json3-dev libcpp-httplib-dev libboost-dev libpq-dev libstb-dev libmaxminddb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # asset baking
  abcmidi fluidsynth fluid-soundfont-gm librsvg2-bin vorbis-tools
  fonts-noto-cjk python3-fonttools python3-numpy
  # tests
  xvfb xauth postgresql postgresql-contrib wrk sox curl openssl
  # the embedded web view, and the desktop's opener of the system browser and mail
  libwebkit2gtk-4.1-dev xdg-utils
  # fuzzing (libFuzzer with ASan and UBSan)
  clang libclang-rt-14-dev
  # making the house ads' videos
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
