#!/bin/sh
# Builds one step of the tutorial into a game folder:
#   sh build.sh STEP GAMEDIR        (for example: sh build.sh 3-choice ~/mygame)
# STEP is a step folder here or the path of any folder of .vsc scripts. The
# toolkit is "velka" on the PATH, or the program named by $VELKA.
set -e
VELKA=${VELKA:-velka}
here=$(dirname "$0")
step=$1
[ -d "$step" ] || step=$here/$1
game=$2
work=$game/work
rm -rf "$work"
mkdir -p "$work/SNR" "$work/GRP" "$work/SE" "$work/BGM" "$work/DATA"

# Scripts: NAME.vsc becomes NAME.SNR, with its line map SNRMAP/NAME.map
# (log lines and the debugger name source lines through it).
rm -rf "$game/SNRMAP"
mkdir -p "$game/SNRMAP"
for src in "$step"/*.vsc; do
  name=$(basename "$src" .vsc)
  "$VELKA" asm "$src" -o "$work/SNR/$name.SNR" --map "$game/SNRMAP/$name.map"
done
# Pictures: PNG becomes GGP, with upper-case names.
for png in "$here"/assets/*.png; do
  name=$(basename "$png" .png | tr a-z A-Z)
  "$VELKA" ggp encode "$png" "$work/GRP/$name.GGP" >/dev/null
done
# Maze drawings: NAME.zmz.txt becomes the map DATA/NAME.ZMZ.
for drawing in "$here"/assets/*.zmz.txt; do
  name=$(basename "$drawing" .zmz.txt | tr a-z A-Z)
  "$VELKA" zmz fromtext "$drawing" "$work/DATA/$name.ZMZ"
done
# Sounds are stored as they are: the effect (WAV) in SE, the music (Ogg Vorbis) in BGM.
cp "$here/assets/chime.wav" "$work/SE/CHIME.WAV"
cp "$here/assets/theme.ogg" "$work/BGM/THEME.OGG"
# The name and item lists are written in UTF-8; the game reads Shift-JIS.
for list in NAMELIST ITEMLIST; do
  iconv -f UTF-8 -t CP932 -o "$work/DATA/$list.TXT" "$here/assets/$list.TXT"
done

# Each folder becomes one archive file of the game.
for archive in SNR GRP SE BGM DATA; do
  "$VELKA" pack -o "$game/$archive" "$work/$archive"
done
rm -rf "$work"
