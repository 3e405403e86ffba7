#!/usr/bin/env bash
# Regenerates config/simple chinese.ini (GBK, the Chinese file's code page) from its UTF-8 source.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
iconv -f UTF-8 -t GBK "$here/simple chinese.utf8.ini" > "$here/../simple chinese.ini"
