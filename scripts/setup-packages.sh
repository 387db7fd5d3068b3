#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and the deb-src
# entry that lets the build fetch bzip2's source package. Idempotent.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(
  cmake make
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 xvfb xauth
  # Reserves Wine's fixed addresses before anything else runs: without it a
  # process's randomised heap now and then holds the page of Wine's shared
  # user data, and the process ends with status 1 before it ran (about one
  # start in 4,000, silently under WINEDEBUG=-all).
  wine64-preloader
  python3-mido python3-pil sox bzip2 fonts-wine
  googletest
  # Keeps compiled objects between build folders and clean checkouts.
  ccache
  dpkg-dev
  groff perl
  procps
  # Real key presses and clicks for trying the program by hand on an X display.
  xdotool
)

# One look at all of them.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/tembri-src.sources
need_src=0
if [ ! -f "$src_list" ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_src=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  say "reading Debian's package lists"
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    # apt's status lines give the download's and then the install's share:
    # two phases, each named.
    log="$BUILD/setup-packages.log"
    say "installing ${#missing[*]} Debian packages and what they need, in two steps, downloading" \
      "then unpacking and setting up (some minutes the first time; the log is $log): ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 -o APT::Status-Fd=1 \
      install -y -qq --no-install-recommends "${missing[@]}" 2>&1 |
      show_progress "$log" "installing packages" '^(dl|pm)status:[^:]*:([0-9]+)' \
        'dl=downloading pm=unpacking_and_setting_up' ||
      { tail -n 20 "$log" >&2; exit 1; }
  fi
fi
