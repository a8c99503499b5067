#!/usr/bin/env bash
# Installs every Debian package Ostrel needs to build, run and test. Safe to run again: when all
# packages are present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev llvm lld
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libboost-all-dev liblog4cpp5-dev zlib1g-dev libminizip-dev
  libcurl4-openssl-dev libxml2-dev libxslt1-dev libmimalloc-dev
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  libpoppler-cpp-dev nlohmann-json3-dev fonts-liberation2 catdoc antiword
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-websockets-dev qt6-declarative-dev
  libqt6opengl6-dev libgl-dev libqscintilla2-qt6-dev libxcb1-dev libxcb-xtest0-dev
  chromium-headless-shell xvfb xauth
  python3 python3-httpbin python3-aiosmtpd python3-flask
  default-jdk-headless jmeter jmeter-http xsltproc
  at
  dbus-daemon
  nginx-light wrk time valgrind
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
