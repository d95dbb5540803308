#!/usr/bin/env bash
# Unpacks Debian's lwIP source package into the directory given as the only argument
# (a directory of the build tree; nothing of lwIP lives in the source tree).
#
#   tools/fetch-lwip.sh BUILD/_deps/lwip
#
# Afterwards BUILD/_deps/lwip/tree is the lwIP tree (a link to the unpacked lwip-<version>)
# and BUILD/_deps/lwip/VERSION holds the Debian version that was unpacked.
# Safe to run again: it adds the source entries, refreshes the package lists and downloads
# only what is missing. It prints nothing on stdout (the caller's stdout may be a console).
set -euo pipefail
exec 1>&2

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DEST_DIR" >&2
  exit 2
fi
dest=$1

# Already unpacked: nothing to do.
if [ -f "$dest/tree/src/core/init.c" ] && [ -f "$dest/VERSION" ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# 1. Source entries. The machine lists its archives in deb822 form; a deb-src twin of the
#    Debian entry goes into a file of its own, so the machine's own file stays untouched.
have_src() {
  grep -rqsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null && return 0
  grep -rqsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources 2>/dev/null && return 0
  return 1
}
if ! have_src; then
  main_sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$main_sources" ]; then
    # The first stanza is the main archive (bookworm and bookworm-updates).
    uris=$(awk 'BEGIN{IGNORECASE=1} /^URIs:/{print $2; exit}' "$main_sources")
    suites=$(awk 'BEGIN{IGNORECASE=1} /^Suites:/{sub(/^Suites:[ \t]*/,""); print; exit}' "$main_sources")
    keyring=$(awk 'BEGIN{IGNORECASE=1} /^Signed-By:/{print $2; exit}' "$main_sources")
  fi
  uris=${uris:-http://deb.debian.org/debian}
  suites=${suites:-bookworm bookworm-updates}
  keyring=${keyring:-/usr/share/keyrings/debian-archive-keyring.gpg}
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$uris" "$suites" "$keyring" | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
fi

# 2. Package lists: refresh only when no source index has been fetched yet.
if ! ls /var/lib/apt/lists/*_Sources* >/dev/null 2>&1; then
  $SUDO apt-get update -qq
fi

# 3. The source package, downloaded and unpacked in a scratch directory next to the
#    destination, then moved into place, so that an interrupted run leaves no half tree.
mkdir -p "$dest"
work=$(mktemp -d "$dest/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt downloads as its own unprivileged user when it can write here.
chmod 755 "$work"

(
  cd "$work"
  # apt verifies the downloaded files against the signed source index.
  apt-get source -qq lwip >/dev/null
)
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'lwip-*' | head -n 1)
if [ -z "$tree" ] || [ ! -f "$tree/src/core/init.c" ]; then
  echo "fetch-lwip: apt-get source lwip gave no lwIP tree" >&2
  exit 1
fi
version=$(sed -n 's/^Version:[[:space:]]*//p' "$work"/lwip_*.dsc | head -n 1)
name=$(basename "$tree")
rm -rf "${dest:?}/$name" "$dest/tree"
mv "$tree" "$dest/$name"
ln -s "$name" "$dest/tree"
printf '%s\n' "$version" >"$dest/VERSION"
