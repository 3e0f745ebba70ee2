#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need,
# when any is missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format libclang-rt-14-dev
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev libogg-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  nettle-dev libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev  # the debugger's protocol messages
  dpkg-dev  # dpkg-shlibdeps, for the Debian package (cpack -G DEB)
  espeak-ng
  gettext  # msgfmt and msgmerge: the translation tests check the PO templates with them
  xvfb openbox xdotool  # the window test: an X server, a window manager, input
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The debugger's tests run a DAP client library under node (any node with npm will do).
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The DAP client library from the npm registry (the debugger's tests skip without it).
"$(dirname "$0")/dap-testsupport.sh" >/dev/null || echo "warning: the DAP client library could not be installed" >&2
