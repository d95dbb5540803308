#!/usr/bin/env bash
# Installs what the arm64 cross build and its runs under qemu-user need, on a Debian host: the arm64
# architecture in dpkg, the aarch64 cross compiler, qemu-user, and the :arm64 libraries the tree
# links. Safe to run again: it installs only what is missing. Prints nothing on stdout.
#
# libyaml-cpp-dev is not co-installable across architectures (installing :arm64 would remove the
# host's), so its arm64 files are unpacked into /opt/bt-arm64 (cmake/aarch64-linux-gnu.cmake looks
# there) beside the installed runtime library libyaml-cpp0.7:arm64.
#
# Exit status: 0 when everything is there, 3 when it cannot be had (no apt, not root, no network),
# with the reason as the last line on stderr.
set -euo pipefail
exec 1>&2

cannot() { echo "$*"; exit 3; }

command -v dpkg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 || cannot "no dpkg/apt-get on this host"
case "$(dpkg --print-architecture)" in
  amd64) ;;
  *) cannot "the cross stage runs on an amd64 host (this one is $(dpkg --print-architecture))" ;;
esac
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null || cannot "not root and no password-less sudo"
  SUDO="sudo -n"
fi

PACKAGES=(
  g++-aarch64-linux-gnu qemu-user
  libc6:arm64 libstdc++6:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64 libyaml-cpp0.7:arm64
)
YAML_DEV=libyaml-cpp-dev
PREFIX=/opt/bt-arm64

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
yaml_ok=0
[ -f "$PREFIX/usr/lib/aarch64-linux-gnu/cmake/yaml-cpp/yaml-cpp-config.cmake" ] &&
  [ -e "$PREFIX/usr/lib/aarch64-linux-gnu/libyaml-cpp.so.0.7.0" ] && yaml_ok=1

[ ${#missing[@]} -eq 0 ] && [ $yaml_ok -eq 1 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64 || cannot "dpkg --add-architecture arm64 failed"
fi
$SUDO apt-get update -qq || cannot "apt-get update failed (no network?)"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup-arm64: installing ${missing[*]}"
  # The :arm64 libraries must be the very versions of the host's (multiarch), so a host package
  # may be upgraded with them; nothing is removed.
  $SUDO apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null ||
    cannot "apt-get install of ${missing[*]} failed"
fi
if [ $yaml_ok -eq 0 ]; then
  echo "setup-arm64: unpacking $YAML_DEV:arm64 into $PREFIX"
  tmp=$(mktemp -d); chmod 755 "$tmp"
  trap 'rm -rf "$tmp"' EXIT
  version=$(dpkg-query -W -f='${Version}' libyaml-cpp0.7:arm64)
  (cd "$tmp" && apt-get download -qq "$YAML_DEV:arm64=$version" >/dev/null) ||
    cannot "apt-get download $YAML_DEV:arm64 failed"
  $SUDO mkdir -p "$PREFIX"
  $SUDO dpkg-deb -x "$tmp"/${YAML_DEV}_*_arm64.deb "$PREFIX"
  # Its shared library is the installed one.
  $SUDO ln -sfn /usr/lib/aarch64-linux-gnu/libyaml-cpp.so.0.7.0 "$PREFIX/usr/lib/aarch64-linux-gnu/libyaml-cpp.so.0.7.0"
  $SUDO ln -sfn libyaml-cpp.so.0.7.0 "$PREFIX/usr/lib/aarch64-linux-gnu/libyaml-cpp.so"
fi
