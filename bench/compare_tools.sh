#!/usr/bin/env bash
# Conversion against other tools: turns the same photo-like 12-megapixel JPEG
# files, in one run each, into one PDF with zephyra-convert and with the
# tools people use for it today, all at JPEG quality 45 ("Medium"), and sets
# the times against TurboJPEG's own decode + encode of the same files.
#
#   bash bench/compare_tools.sh [-n COUNT] [-b BUILD_DIR] [-w WORK_DIR]
#
#   -n  number of photos (default 20)
#   -b  build folder holding tools/zephyra-convert, bench/make_photos and
#       bench/jpeg_floor (default: the first of build/bench, build/release and
#       build/test that holds them)
#   -w  working folder for the photos and the outputs (default /tmp/zephyra-bench);
#       photos already there are reused
#
# Needs /usr/bin/time and qpdf. GraphicsMagick (gm), ImageMagick 6
# (convert-im6.q16) and Pillow (Debian's python3-pil, run with /usr/bin/python3)
# are each skipped with a message when missing. Nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

count=20
build=""
work=/tmp/zephyra-bench
while getopts "n:b:w:h" opt; do
  case $opt in
    n) count=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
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

photos=$work/photos
mkdir -p "$photos"
if [ "$(cat "$photos/.count" 2>/dev/null)" != "$count" ]; then
  echo "Making $count photo-like 4000x3000 JPEG files in $photos ..."
  rm -f "$photos"/photo*.jpg
  "$build/bench/make_photos" "$photos" "$count"
  echo "$count" > "$photos/.count"
fi
mapfile -t files < <(ls "$photos"/photo*.jpg)
input_bytes=$(cat "${files[@]}" | wc -c)

# measure NAME OUTPUT_PDF COMMAND... : runs the command once under
# /usr/bin/time and appends "name seconds peak_kib bytes check cpu_seconds"
# to results.
results=$work/results.txt
: > "$results"
measure() {
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  sync
  local timing=$work/$name.time
  if ! /usr/bin/time -f "%e %M %U %S" -o "$timing" "$@" > "$work/$name.log" 2>&1; then
    echo "$name: failed, see $work/$name.log" >&2
    echo "$name - - - failed -" >> "$results"
    return
  fi
  local secs kib user sys bytes check
  read -r secs kib user sys < <(tail -n 1 "$timing")
  bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
  # qpdf --check: 0 clean, 3 warnings only, 2 errors.
  local rc=0
  qpdf --check "$out" > "$work/$name.qpdf" 2>&1 || rc=$?
  case $rc in 0) check=ok ;; 3) check=warnings ;; *) check=errors ;; esac
  echo "$name $secs $kib $bytes $check $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" >> "$results"
}

echo "Converting ${#files[@]} files ($((input_bytes / 1048576)) MiB) ..."

mkdir -p "$work/zephyra"
measure zephyra "$work/zephyra/Zephyra.pdf" \
  "$build/tools/zephyra-convert" --out "$work/zephyra" --single --quality Medium "${files[@]}"

if command -v gm >/dev/null; then
  measure graphicsmagick "$work/gm.pdf" gm convert "${files[@]}" -quality 45 "$work/gm.pdf"
else
  echo "graphicsmagick: skipped, gm not installed (Debian package graphicsmagick)"
fi

if command -v convert-im6.q16 >/dev/null; then
  # Debian's policy forbids writing PDF and caps memory at 256 MiB. Our own
  # policy allows PDF and memory enough for the pages. With MAGICK_CONFIGURE_PATH
  # it is read first, but the system policy is read after it and its rules win;
  # so, as root, the script also lays our file over the system one inside a
  # private mount namespace of this one command (the system file stays as it is).
  policy=$work/im6-policy
  mkdir -p "$policy"
  cat > "$policy/policy.xml" <<'XML'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
XML
  probe=$work/im6-probe.pdf
  im6=()
  if MAGICK_CONFIGURE_PATH=$policy convert-im6.q16 "${files[0]}" -resize 8x8 "$probe" 2>/dev/null; then
    im6=(env MAGICK_CONFIGURE_PATH="$policy" convert-im6.q16)
  elif [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && [ -f /etc/ImageMagick-6/policy.xml ] &&
       unshare -m sh -c 'mount --bind "$1" /etc/ImageMagick-6/policy.xml && shift && exec "$@"' sh \
         "$policy/policy.xml" convert-im6.q16 "${files[0]}" -resize 8x8 "$probe" 2>/dev/null; then
    im6=(unshare -m sh -c 'mount --bind "$1" /etc/ImageMagick-6/policy.xml && shift && exec "$@"' sh
         "$policy/policy.xml" convert-im6.q16)
  fi
  rm -f "$probe"
  if [ ${#im6[@]} -gt 0 ]; then
    measure imagemagick "$work/im6.pdf" "${im6[@]}" "${files[@]}" -quality 45 "$work/im6.pdf"
  else
    echo "imagemagick: skipped, the system policy forbids writing PDF: MAGICK_CONFIGURE_PATH cannot lift" \
         "that, and laying our policy over it needs root and unshare"
  fi
else
  echo "imagemagick: skipped, convert-im6.q16 not installed (Debian package imagemagick)"
fi

if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  measure pillow "$work/pillow.pdf" /usr/bin/python3 -c '
import sys
from PIL import Image
out, names = sys.argv[1], sys.argv[2:]
images = [Image.open(n) for n in names]
images[0].save(out, save_all=True, append_images=images[1:], quality=45)
' "$work/pillow.pdf" "${files[@]}"
else
  echo "pillow: skipped, /usr/bin/python3 cannot import PIL (Debian package python3-pil)"
fi

floor=$("$build/bench/jpeg_floor" 45 "${files[@]}")
floor_total=$(awk '$1 == "total" {print $2}' <<<"$floor")
floor_decode=$(awk '$1 == "decode" {print $2}' <<<"$floor")
floor_encode=$(awk '$1 == "encode" {print $2}' <<<"$floor")

echo
awk -v floor="$floor_total" -v dec="$floor_decode" -v enc="$floor_encode" -v n="${#files[@]}" '
  { name[NR] = $1; secs[NR] = $2; kib[NR] = $3; bytes[NR] = $4; check[NR] = $5; cpu[NR] = $6
    if ($1 == "zephyra") ours = NR }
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
    printf "\nfloor: decode %.2f s + encode %.2f s for %d files (%.0f ms per file)\n", dec, enc, n, 1000 * floor / n
    if (ours && floor > 0 && secs[ours] > 0)
      printf "zephyra-convert / floor: %.2f (goal: at most 1.25)\n", secs[ours] / floor
  }' "$results"
