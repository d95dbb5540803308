#!/usr/bin/env bash
# Installs everything the build and the tests need. Safe to run again: it only
# installs what is missing, and it prints nothing on stdout (stdout is the
# board console when called from ./run).
set -euo pipefail
exec 1>&2

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libyaml-cpp-dev nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev
  libpng-dev libsdl2-dev
  dpkg-dev
  dosfstools mtools
  dnsmasq-base iproute2 tcpdump
  sigrok-cli tshark can-utils
  sox xvfb xdotool xauth
  valgrind clang libclang-rt-14-dev lld
  console-data
  python3 python3-yaml libxml2-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js and npm (font tooling only) come with the machine image; install them only if absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
