#!/usr/bin/env bash
# Fetches real songs from Debian game data packages into a cache outside the repository, as MP3s
# for `tessaly-songs --import` and bench_import_real. The packages are downloaded with
# `apt-get download` and unpacked with `dpkg-deb -x`, never installed; their OGG music is decoded
# with oggdec (vorbis-tools) and encoded with lame. Run again: songs already there are kept.
#
#   tools/realmusic/fetch.sh            fetch into ${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/realmusic
#   TESSALY_REALMUSIC_DIR=DIR tools/realmusic/fetch.sh
set -euo pipefail

CACHE="${TESSALY_REALMUSIC_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/realmusic}"
mkdir -p "$CACHE/debs" "$CACHE/unpacked"

for tool in apt-get dpkg-deb oggdec lame; do
  command -v "$tool" >/dev/null || { echo "fetch.sh: $tool is missing (apt-get install vorbis-tools lame)" >&2; exit 1; }
done

# name | package | file inside the package | style
SONGS=$(cat <<'LIST'
lincity|lincity-ng-data|usr/share/games/lincity-ng/music/default/01 - pronobozo - lincity.ogg|electronic
cityblues|lincity-ng-data|usr/share/games/lincity-ng/music/default/02 - Robert van Herk - City Blues.ogg|blues, acoustic
contemplations|lincity-ng-data|usr/share/games/lincity-ng/music/default/03 - Robert van Herk - Architectural Contemplations.ogg|orchestral, slow
mainzik|frozen-bubble-data|usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg|electronic pop, fast
introzik|frozen-bubble-data|usr/share/games/frozen-bubble/snd/introzik.ogg|orchestral
funnyboat|funnyboat|usr/share/games/funnyboat/data/JDruid-Trip_on_the_Funny_Boat.ogg|rock
batcave|xmoto-data|usr/share/games/xmoto/Textures/Musics/batcave.ogg|electronic
foxrun|xmoto-data|usr/share/games/xmoto/Textures/Musics/foxrun.ogg|rock, fast
speeditup|xmoto-data|usr/share/games/xmoto/Textures/Musics/speeditup.ogg|electronic, fast
ridealong|xmoto-data|usr/share/games/xmoto/Textures/Musics/ridealong.ogg|rock
credits|extremetuxracer-data|usr/share/games/etr/music/credits1-cp.ogg|acoustic, slow
freezingpoint|extremetuxracer-data|usr/share/games/etr/music/freezingpoint.ogg|orchestral
spunkyrace|extremetuxracer-data|usr/share/games/etr/music/spunkyrace-ks.ogg|rock
LIST
)

while IFS='|' read -r name package file style; do
  [ -n "$name" ] || continue
  out="$CACHE/$name.mp3"
  [ -s "$out" ] && continue
  if [ ! -d "$CACHE/unpacked/$package" ]; then
    deb=$(ls "$CACHE/debs/${package}_"*.deb 2>/dev/null | head -n1 || true)
    if [ -z "$deb" ]; then
      (cd "$CACHE/debs" && apt-get download "$package" >/dev/null)
      deb=$(ls "$CACHE/debs/${package}_"*.deb | head -n1)
    fi
    dpkg-deb -x "$deb" "$CACHE/unpacked/$package.part"
    mv "$CACHE/unpacked/$package.part" "$CACHE/unpacked/$package"
  fi
  oggdec --quiet -o - "$CACHE/unpacked/$package/$file" | lame --quiet -b 160 - "$out.part"
  mv "$out.part" "$out"
  printf '%s\t%s\t%s\n' "$name" "$package" "$style"
done <<<"$SONGS"
echo "fetch.sh: $(ls "$CACHE"/*.mp3 | wc -l) songs in $CACHE" >&2
