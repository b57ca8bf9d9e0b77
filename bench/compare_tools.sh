#!/usr/bin/env bash
# Conversion against other tools: turns the same photo-like files with
# zephyra-convert (images prepared ahead on every core, and one image at a
# time) and with the tools people use for it today, all at JPEG quality 45
# ("Medium"), and sets the times against TurboJPEG's own decode + encode of
# the same files on one core.
#
#   bash bench/compare_tools.sh [-r ROUNDS] [-s SMALL] [-l LARGE] [-p PHOTOS] [-b BUILD_DIR] [-w WORK_DIR] [-o]
#
#   -r  the rounds to run, separated by commas (default: all, in this order):
#         small  the small set of 12-megapixel JPEG photos into one PDF
#         large  the large set of them into one PDF
#         each   the small set into one PDF per image
#         p24    20 24-megapixel JPEG photos (6000 x 4000) into one PDF
#         p50    20 50-megapixel JPEG photos (8660 x 5774) into one PDF
#         png24  20 24-megapixel PNG pictures into one PDF
#         mixed  20 images into one PDF: 12- and 24-megapixel JPEG photos,
#                24-megapixel PNG, 12-megapixel TIFF and BMP, grey and
#                portrait 24-megapixel JPEG photos
#         load   the small set into one PDF while the suite's build runs at
#                -j8 in a scratch build folder (started and ended here)
#       The rounds p24 to load run ours, the one-at-a-time path and Pillow.
#   -s  photos of the small rounds (default 20)
#   -l  photos of the large round (default 200)
#   -p  photos of the rounds p24, p50 and png24 (default 20, at most 20)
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
sized=20
rounds=small,large,each,p24,p50,png24,mixed,load
build=""
work=/tmp/zephyra-bench
others=1
while getopts "r:s:l:p:b:w:oh" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    s) small=$OPTARG ;;
    l) large=$OPTARG ;;
    p) sized=$OPTARG ;;
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    o) others=0 ;;
    *) sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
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

wants() { case ",$rounds," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

# photo_set DIR COUNT [WIDTH HEIGHT FORMAT [grey]]: makes the files in DIR
# unless it already holds as many, and lists them in the array "set".
photo_set() {
  local dir=$1 count=$2
  shift 2
  mkdir -p "$dir"
  if [ "$(cat "$dir/.count" 2>/dev/null || echo 0)" -lt "$count" ]; then
    echo "Making $count photo-like files ${*:-4000 3000 jpeg} in $dir ..."
    rm -f "$dir"/photo*
    "$build/bench/make_photos" "$dir" "$count" "$@"
    echo "$count" > "$dir/.count"
  fi
  mapfile -t set < <(ls "$dir"/photo* | head -n "$count")
}

photos=$work/photos
most=0
wants small || wants each || wants load || wants mixed && most=$small
wants large && [ "$large" -gt "$most" ] && most=$large
all=()
if [ "$most" -gt 0 ]; then
  photo_set "$photos" "$most"
  all=("${set[@]}")
fi

# Memory the system can still give, in MiB.
available_mib() { awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# measure NAME OUTPUT COMMAND... : runs the command once under /usr/bin/time
# and appends "name seconds peak_kib bytes check cpu_seconds page_faults
# load_average" to $results (the faults minor and major together, the
# one-minute load average as the command started).
# OUTPUT is the PDF file, or a folder whose PDF files are the output.
measure() {
  local name=$1 out=$2
  shift 2
  rm -rf "$out"
  case $out in */) mkdir -p "$out" ;; esac
  sync
  local timing=$work/$name.time loadavg
  loadavg=$(cut -d' ' -f1 /proc/loadavg)
  if ! /usr/bin/time -f "%e %M %U %S %R %F" -o "$timing" "$@" > "$work/$name.log" 2>&1; then
    echo "$name: failed, see $work/$name.log" >&2
    echo "$name - - - failed - - $loadavg" >> "$results"
    return
  fi
  local secs kib user sys minor major bytes=0 check=ok rc pdf
  read -r secs kib user sys minor major < <(tail -n 1 "$timing")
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
  echo "$name $secs $kib $bytes $check $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    "$(( minor + major ))" "$loadavg" >> "$results"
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

# pillow_need FILE...: MiB of decoded pixels Pillow keeps for one PDF of all.
pillow_need() {
  /usr/bin/python3 -c '
import sys
from PIL import Image
print(sum(im.width * im.height * len(im.getbands()) for im in map(Image.open, sys.argv[1:])) // 1048576)
' "$@"
}

# ours_round TITLE TAG REPEATS FILE...: the files into one PDF by ours and the
# one-at-a-time path (each REPEATS times, taking turns), and by Pillow, with
# the floor where every file is a JPEG file.
ours_round() {
  local title=$1 tag=$2 repeats=$3
  shift 3
  local files=("$@")
  results=$work/results-$tag.txt
  : > "$results"
  local out=$work/out-$tag
  mkdir -p "$out"
  echo
  echo "== $title: ${#files[@]} files ($(( $(cat "${files[@]}" | wc -c) / 1048576 )) MiB), load average $(load)"
  local i
  for (( i = 1; i <= repeats; ++i )); do
    local suffix=""
    [ "$repeats" -gt 1 ] && suffix="#$i"
    measure "zephyra$suffix" "$out/zephyra/" \
      "$build/tools/zephyra-convert" --out "$out/zephyra" --single --quality Medium "${files[@]}"
    measure "one-at-a-time$suffix" "$out/one-at-a-time/" \
      "$build/tools/zephyra-convert" --out "$out/one-at-a-time" --single --one-at-a-time \
      --quality Medium "${files[@]}"
  done
  if [ "$others" = 1 ]; then
    local need
    if ! pillow_ok; then
      echo "pillow: skipped, /usr/bin/python3 cannot import PIL (Debian package python3-pil)"
    elif need=$(pillow_need "${files[@]}") && [ "$need" -gt $(( $(available_mib) / 2 )) ]; then
      echo "pillow: skipped, it would need about $need MiB, more than half of what is available"
    else
      measure pillow "$out/pillow.pdf" /usr/bin/python3 -c '
import sys
from PIL import Image
out, names = sys.argv[1], sys.argv[2:]
images = [Image.open(n) for n in names]
images[0].save(out, save_all=True, append_images=images[1:], quality=45)
' "$out/pillow.pdf" "${files[@]}"
    fi
  fi
  local floor="" f
  for f in "${files[@]}"; do
    case $f in *.jpg) ;; *) floor=none ;; esac
  done
  [ -z "$floor" ] && floor=$("$build/bench/jpeg_floor" 45 "${files[@]}" | awk '$1 == "total" {print $2}')
  echo "load average after the round: $(load)"
  echo
  awk -v floor="$floor" -v cores="$cores" '
    { name[NR] = $1; secs[NR] = $2; kib[NR] = $3; bytes[NR] = $4; check[NR] = $5; cpu[NR] = $6
      faults[NR] = $7; la[NR] = $8
      if ($1 ~ /^zephyra/ && $2 != "-") { n1++; s1 += $2; if (!ours || $2 < secs[ours]) ours = NR }
      if ($1 ~ /^one-at-a-time/ && $2 != "-") { n2++; s2 += $2; if (!one || $2 < secs[one]) one = NR }
      if ($1 == "pillow") pil = NR }
    END {
      printf "%-17s %8s %8s %9s %9s %9s %6s %9s %6s\n", "tool", "wall s", "cpu s", "faults K", "peak MiB", "PDF MiB", "qpdf", "time/ours", "load"
      for (i = 1; i <= NR; i++) {
        if (secs[i] == "-") { printf "%-17s %8s\n", name[i], "failed"; continue }
        tr = (ours && secs[ours] > 0) ? sprintf("%.2fx", secs[i] / secs[ours]) : "-"
        printf "%-17s %8.2f %8.2f %9.1f %9.1f %9.2f %6s %9s %6s\n", name[i], secs[i], cpu[i], faults[i] / 1000, kib[i] / 1024, bytes[i] / 1048576, check[i], tr, la[i]
      }
      if (floor != "none" && floor != "")
        printf "%-17s %8.2f %8.2f\n", "turbojpeg floor", floor, floor
      if (ours && one) {
        printf "\none-at-a-time / zephyra: %.2f (best of each)", secs[one] / secs[ours]
        if (n1 > 1) printf ", %.2f (means)", (s2 / n2) / (s1 / n1)
        printf "; peak %.0f MiB; faults %.1fK against %.1fK\n", kib[ours] / 1024, faults[ours] / 1000, faults[one] / 1000
      }
      if (ours && pil && secs[pil] != "-")
        printf "pillow / zephyra: %.2f\n", secs[pil] / secs[ours]
      if (ours && floor != "none" && floor != "")
        printf "zephyra / (floor / cores): %.2f\n", secs[ours] / (floor / cores)
    }' "$results"
}

# Starts the suite's build at -j8 in a scratch folder, from nothing, in a
# session of its own; load_build_stop ends it.
load_pid=""
load_build_start() {
  local dir=$work/load-build
  # From nothing, also when the folder holds a build of another checkout.
  rm -rf "$dir"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/load-build.log" 2>&1; then
    tail -5 "$work/load-build.log" >&2
    echo "load: the suite's build could not be set up (log: $work/load-build.log)" >&2
    exit 2
  fi
  setsid ninja -C "$dir" -j8 >> "$work/load-build.log" 2>&1 &
  load_pid=$!
  trap load_build_stop EXIT
  # Under way: the compilers running, the load climbing.
  sleep 30
  echo "suite's build at -j8 running in $dir, load average $(load)"
}
load_build_stop() {
  if [ -n "$load_pid" ]; then
    kill -TERM -- "-$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
  fi
}

if [ "$others" = 1 ] && { wants small || wants large || wants each; }; then find_im6; fi
wants small && round "One PDF for all" one "$small"
wants large && [ "$large" -gt 0 ] && round "One PDF for all" one "$large"
wants each && round "One PDF per image" each "$small"
if wants p24; then
  photo_set "$work/sets/6000x4000-jpeg" 20 6000 4000 jpeg
  ours_round "24-megapixel JPEG photos into one PDF" p24 1 "${set[@]:0:$sized}"
fi
if wants p50; then
  photo_set "$work/sets/8660x5774-jpeg" 20 8660 5774 jpeg
  ours_round "50-megapixel JPEG photos into one PDF" p50 1 "${set[@]:0:$sized}"
fi
if wants png24; then
  photo_set "$work/sets/6000x4000-png" 20 6000 4000 png
  ours_round "24-megapixel PNG pictures into one PDF" png24 1 "${set[@]:0:$sized}"
fi
if wants mixed; then
  mixed=("${all[@]:0:6}")
  photo_set "$work/sets/6000x4000-jpeg" 20 6000 4000 jpeg
  mixed+=("${set[@]:0:4}")
  photo_set "$work/sets/6000x4000-png" 20 6000 4000 png
  mixed+=("${set[@]:0:3}")
  photo_set "$work/sets/4000x3000-tiff" 2 4000 3000 tiff
  mixed+=("${set[@]}")
  photo_set "$work/sets/4000x3000-bmp" 2 4000 3000 bmp
  mixed+=("${set[@]}")
  photo_set "$work/sets/6000x4000-jpeg-grey" 2 6000 4000 jpeg grey
  mixed+=("${set[@]}")
  photo_set "$work/sets/4000x6000-jpeg" 1 4000 6000 jpeg
  mixed+=("${set[@]}")
  # Interleaved, so that sizes and kinds change from row to row.
  order=(0 6 10 13 15 17 1 7 11 14 16 18 2 8 12 19 3 9 4 5)
  files=()
  for i in "${order[@]}"; do files+=("${mixed[$i]}"); done
  ours_round "A mixed set into one PDF" mixed 1 "${files[@]}"
fi
if wants load; then
  command -v ninja >/dev/null || { echo "load: skipped, needs ninja" >&2; exit 2; }
  load_build_start
  ours_round "Under load: 12-megapixel JPEG photos into one PDF" load 3 "${all[@]:0:$small}"
  load_build_stop
fi
