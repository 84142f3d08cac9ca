#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/rof2-service.svg) into the PNG sizes that the
# package installs and the program carries in its resources. Run after changing the drawing
# and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../packaging/icons"
for size in 48 64 128; do
  rsvg-convert -w "$size" -h "$size" rof2-service.svg -o "rof2-service-$size.png"
done
