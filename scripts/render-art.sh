#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Regenerates the PNG artwork of "Auto" from its two hand-written SVG drawings:
#   src/app/resources/auto.svg       -> src/app/resources/auto.png (200x200, 24-bit RGB, no alpha)
#                                       src/app/resources/auto@2x.png (400x400, the same for HiDPI)
#   src/app/resources/auto-icon.svg  -> src/app/resources/icons/auto-<N>.png (RGBA)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
res="$here/../src/app/resources"

need=()
command -v rsvg-convert >/dev/null 2>&1 || need+=(librsvg2-bin)
command -v convert >/dev/null 2>&1 || need+=(imagemagick)
if [ "${#need[@]}" -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

# Picture: flatten onto white, drop the alpha channel, write PNG colour type 2. The @2x twin is
# drawn from the same source at twice the size, so a scaled display shows it sharp instead of
# magnifying the 200x200 pixels.
picture() {
    rsvg-convert -w "$1" -h "$1" "$res/auto.svg" \
        | convert png:- -background white -alpha remove -alpha off -strip \
            -define png:color-type=2 -define png:bit-depth=8 PNG24:"$2"
}
picture 200 "$res/auto.png"
picture 400 "$res/auto@2x.png"

# Application icon in the usual sizes (with alpha).
mkdir -p "$res/icons"
for n in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$n" -h "$n" "$res/auto-icon.svg" -o "$res/icons/auto-$n.png"
done
