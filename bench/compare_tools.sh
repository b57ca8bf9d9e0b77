#!/usr/bin/env bash
# Conversion against other tools: turns the same photo-like 12-megapixel JPEG
# files with zephyra-convert (images prepared ahead on every core, and one
# image at a time) and with the tools people use for it today, all at JPEG
# quality 45 ("Medium"), and sets the times against TurboJPEG's own decode +
# encode of the same files on one core. Three rounds: the small set into one
# PDF, the large set into one PDF, the small set into one PDF per image.
#
#   bash bench/compare_tools.sh [-s SMALL] [-l LARGE] [-b BUILD_DIR] [-w WORK_DIR] [-o]
#
#   -s  photos of the small rounds (default 20)
#   -l  photos of the large round (default 200; 0 leaves the round out)
#   -b  build folder holding tools/zephyra-convert, bench/make_photos and
#       bench/jpeg_floor (default: the first of build/bench, build/release and
#       build/test that holds them)
#   -w  working folder for the photos and the outputs (default /tmp/zephyra-bench);
#       photos already there are reused
#   -o  ours and the floor only (no other tools)
#
# Needs /usr/bin/time and qpdf. GraphicsMagick (gm), ImageMagick 6
# (convert-im6.q16) and Pillow (Debian's python3-pil, run with /usr/bin/python3)
# are each skipped with a message when missing. Nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

small=20
large=200
build=""
work=/tmp/zephyra-bench
others=1
while getopts "s:l:b:w:oh" opt; do
  case $opt in
    s) small=$OPTARG ;;
    l) large=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    o) others=0 ;;
    *) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  build=build/test
  for b in build/bench build/release; do
    if [ -x "$b/tools/zephyra-convert" ] && [ -x "$b/bench/jpeg_floor" ]; then build=$b; break; fi
  done
fi
for exe in tools/zephyra-convert bench/make_photos bench/jpeg_floor; do
  if [ ! -x "$build/$exe" ]; then
    echo "missing $build/$exe; build it first, for example:" >&2
    echo "  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/bench -j4" >&2
    exit 2
  fi
done
for need in /usr/bin/time qpdf; do
  command -v "$need" >/dev/null || { echo "needs $need (Debian packages time, qpdf)" >&2; exit 2; }
done
cores=$(nproc)

photos=$work/photos
most=$(( small > large ? small : large ))
mkdir -p "$photos"
if [ "$(cat "$photos/.count" 2>/dev/null || echo 0)" -lt "$most" ]; then
  echo "Making $most photo-like 4000x3000 JPEG files in $photos ..."
  rm -f "$photos"/photo*.jpg
  "$build/bench/make_photos" "$photos" "$most"
  echo "$most" > "$photos/.count"
fi
mapfile -t all < <(ls "$photos"/photo*.jpg)

# Memory the system can still give, in MiB.
available_mib() { awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# measure NAME OUTPUT COMMAND... : runs the command once under /usr/bin/time
# and appends "name seconds peak_kib bytes check cpu_seconds" to $results.
# OUTPUT is the PDF file, or a folder whose PDF files are the output.
measure() {
  local name=$1 out=$2
  shift 2
  rm -rf "$out"
  case $out in */) mkdir -p "$out" ;; esac
  sync
  local timing=$work/$name.time
  if ! /usr/bin/time -f "%e %M %U %S" -o "$timing" "$@" > "$work/$name.log" 2>&1; then
    echo "$name: failed, see $work/$name.log" >&2
    echo "$name - - - failed -" >> "$results"
    return
  fi
  local secs kib user sys bytes=0 check=ok rc pdf
  read -r secs kib user sys < <(tail -n 1 "$timing")
  local pdfs=("$out")
  case $out in */) pdfs=("$out"*.pdf) ;; esac
  : > "$work/$name.qpdf"
  for pdf in "${pdfs[@]}"; do
    bytes=$(( bytes + $(stat -c %s "$pdf" 2>/dev/null || echo 0) ))
    # qpdf --check: 0 clean, 3 warnings only, 2 errors.
    rc=0
    qpdf --check "$pdf" >> "$work/$name.qpdf" 2>&1 || rc=$?
    case $rc in
      0) ;;
      3) [ $check = errors ] || check=warnings ;;
      *) check=errors ;;
    esac
  done
  echo "$name $secs $kib $bytes $check $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" >> "$results"
}

# ImageMagick 6: Debian's policy forbids writing PDF and caps memory at 256
# MiB. Our own policy allows PDF and memory enough for the pages. With
# MAGICK_CONFIGURE_PATH it is read first, but the system policy is read after
# it and its rules win; so, as root, the script also lays our file over the
# system one inside a private mount namespace of the command (the system file
# stays as it is). Sets im6 to the command, or leaves it empty.
im6=()
find_im6() {
  command -v convert-im6.q16 >/dev/null || return 0
  local policy=$work/im6-policy
  mkdir -p "$policy"
  cat > "$policy/policy.xml" <<'XML'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="64GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
XML
  local probe=$work/im6-probe.pdf
  if MAGICK_CONFIGURE_PATH=$policy convert-im6.q16 "${all[0]}" -resize 8x8 "$probe" 2>/dev/null; then
    im6=(env MAGICK_CONFIGURE_PATH="$policy" convert-im6.q16)
  elif [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && [ -f /etc/ImageMagick-6/policy.xml ] &&
       unshare -m sh -c 'mount --bind "$1" /etc/ImageMagick-6/policy.xml && shift && exec "$@"' sh \
         "$policy/policy.xml" convert-im6.q16 "${all[0]}" -resize 8x8 "$probe" 2>/dev/null; then
    im6=(unshare -m sh -c 'mount --bind "$1" /etc/ImageMagick-6/policy.xml && shift && exec "$@"' sh
         "$policy/policy.xml" convert-im6.q16)
  fi
  rm -f "$probe"
}

pillow_ok() { [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import PIL" 2>/dev/null; }

# round TITLE MODE COUNT: MODE "one" (one PDF for all) or "each" (one PDF per image).
round() {
  local title=$1 mode=$2 count=$3
  local files=("${all[@]:0:$count}")
  local tag=$mode-$count
  results=$work/results-$tag.txt
  : > "$results"
  local out=$work/out-$tag
  mkdir -p "$out"
  echo
  echo "== $title: $count photos ($(( $(cat "${files[@]}" | wc -c) / 1048576 )) MiB), load average $(load)"

  # zephyra-convert writes into the folder it is given, as into a run folder.
  local single=()
  [ "$mode" = one ] && single=(--single)
  measure zephyra "$out/zephyra/" \
    "$build/tools/zephyra-convert" --out "$out/zephyra" "${single[@]}" --quality Medium "${files[@]}"
  measure one-at-a-time "$out/one-at-a-time/" \
    "$build/tools/zephyra-convert" --out "$out/one-at-a-time" "${single[@]}" --one-at-a-time \
    --quality Medium "${files[@]}"

  if [ "$others" = 1 ]; then
    # GraphicsMagick and ImageMagick hold every page of one PDF in memory,
    # 8 bytes a pixel (96 MiB a photo); beyond half of what the system can
    # give, the rest of their pixel cache goes to disk.
    local need=$(( count * 96 )) avail limit=()
    avail=$(available_mib)
    if [ "$mode" = one ] && [ "$need" -gt $(( avail / 2 )) ]; then
      limit=(-limit memory "$(( avail / 4 ))MB" -limit map "$(( avail / 4 ))MB")
      echo "graphicsmagick and imagemagick: about $need MiB of pixels against $avail MiB available:" \
           "their pixel cache beyond $(( avail / 4 )) MiB goes to disk (in $work/tmp)"
    fi
    mkdir -p "$work/tmp"
    if command -v gm >/dev/null; then
      if [ "$mode" = one ]; then
        measure graphicsmagick "$out/gm.pdf" env TMPDIR="$work/tmp" \
          gm convert "${limit[@]}" "${files[@]}" -quality 45 "$out/gm.pdf"
      else
        # mogrify puts each output under the input's path as given: relative names.
        measure graphicsmagick "$out/gm/" env -C "$photos" gm mogrify -output-directory "$out/gm" \
          -format pdf -quality 45 "${files[@]##*/}"
      fi
    else
      echo "graphicsmagick: skipped, gm not installed (Debian package graphicsmagick)"
    fi

    if [ ${#im6[@]} -gt 0 ]; then
      if [ "$mode" = one ]; then
        measure imagemagick "$out/im6.pdf" env MAGICK_TMPDIR="$work/tmp" \
          "${im6[@]}" "${limit[@]}" "${files[@]}" -quality 45 "$out/im6.pdf"
      else
        measure imagemagick "$out/im6/" env MAGICK_TMPDIR="$work/tmp" \
          "${im6[@]}" "${files[@]}" -quality 45 +adjoin "$out/im6/%03d.pdf"
      fi
    elif command -v convert-im6.q16 >/dev/null; then
      echo "imagemagick: skipped, the system policy forbids writing PDF: MAGICK_CONFIGURE_PATH cannot lift" \
           "that, and laying our policy over it needs root and unshare"
    else
      echo "imagemagick: skipped, convert-im6.q16 not installed (Debian package imagemagick)"
    fi

    if ! pillow_ok; then
      echo "pillow: skipped, /usr/bin/python3 cannot import PIL (Debian package python3-pil)"
    elif [ "$mode" = one ] && [ $(( count * 40 )) -gt $(( $(available_mib) / 2 )) ]; then
      # Pillow keeps every decoded page (36 MiB a photo) until the file is written.
      echo "pillow: skipped, it would need about $(( count * 40 )) MiB, more than half of what is available"
    elif [ "$mode" = one ]; then
      measure pillow "$out/pillow.pdf" /usr/bin/python3 -c '
import sys
from PIL import Image
out, names = sys.argv[1], sys.argv[2:]
images = [Image.open(n) for n in names]
images[0].save(out, save_all=True, append_images=images[1:], quality=45)
' "$out/pillow.pdf" "${files[@]}"
    else
      measure pillow "$out/pillow/" /usr/bin/python3 -c '
import os, sys
from PIL import Image
out, names = sys.argv[1], sys.argv[2:]
for n in names:
    with Image.open(n) as im:
        im.save(os.path.join(out, os.path.basename(n).split(".")[0] + ".pdf"), quality=45)
' "$out/pillow" "${files[@]}"
    fi
  fi

  local floor
  floor=$("$build/bench/jpeg_floor" 45 "${files[@]}")
  echo "load average after the round: $(load)"
  echo
  awk -v floor="$(awk '$1 == "total" {print $2}' <<<"$floor")" \
      -v dec="$(awk '$1 == "decode" {print $2}' <<<"$floor")" \
      -v enc="$(awk '$1 == "encode" {print $2}' <<<"$floor")" \
      -v n="$count" -v cores="$cores" '
    { name[NR] = $1; secs[NR] = $2; kib[NR] = $3; bytes[NR] = $4; check[NR] = $5; cpu[NR] = $6
      if ($1 == "zephyra") ours = NR
      if ($1 == "one-at-a-time") one = NR
      if ($1 == "pillow") pil = NR }
    END {
      printf "%-16s %9s %9s %9s %10s %8s %9s %9s\n", "tool", "wall s", "cpu s", "peak MiB", "PDF MiB", "qpdf", "time/ours", "mem/ours"
      for (i = 1; i <= NR; i++) {
        if (secs[i] == "-") { printf "%-16s %9s\n", name[i], "failed"; continue }
        tr = (ours && secs[ours] > 0) ? sprintf("%.2fx", secs[i] / secs[ours]) : "-"
        mr = (ours && kib[ours] > 0) ? sprintf("%.2fx", kib[i] / kib[ours]) : "-"
        printf "%-16s %9.2f %9.2f %9.1f %10.2f %8s %9s %9s\n", name[i], secs[i], cpu[i], kib[i] / 1024, bytes[i] / 1048576, check[i], tr, mr
      }
      printf "%-16s %9.2f %9.2f %9s %10s %8s %9s\n", "turbojpeg floor", floor, floor, "-", "-", "-",
             (ours && secs[ours] > 0) ? sprintf("%.2fx", floor / secs[ours]) : "-"
      printf "\nfloor: decode %.2f s + encode %.2f s for %d files (%.0f ms per file), %d cores\n", dec, enc, n, 1000 * floor / n, cores
      if (ours && secs[ours] != "-" && floor > 0) {
        printf "zephyra / (floor / cores): %.2f (goal: at most 1.5); peak %.0f MiB (goal: at most 400)\n",
               secs[ours] / (floor / cores), kib[ours] / 1024
        if (pil && secs[pil] != "-")
          printf "pillow / zephyra: %.2f (goal: at least 5)\n", secs[pil] / secs[ours]
      }
      if (one && secs[one] != "-" && floor > 0)
        printf "one-at-a-time / floor: %.2f (goal: at most 1.2)\n", secs[one] / floor
    }' "$results"
}

[ "$others" = 1 ] && find_im6
round "One PDF for all" one "$small"
[ "$large" -gt 0 ] && round "One PDF for all" one "$large"
round "One PDF per image" each "$small"
