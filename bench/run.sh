#!/usr/bin/env bash
# Measures d88cut: the cost of one step along a track's record chain, and
# whole runs on an ordinary image (the sample) and on hostile ones, each
# against `cat IMAGE > /dev/null` on the same file in the same run (page
# cache warm), with the system calls each run makes. The hostile images are
# described in bench/make_hostile_image.cpp:
#
#   long-tracks          file tracks of 4,096 records, wanted sectors last (18 MB)
#   full-tracks          file tracks of 65,535 records, wanted sectors last (270 MB)
#   full-tracks-ids      the same with an ID of its own for every record
#   full-track-shared    the four file tracks as one 65,535-record track (68 MB)
#   shared-chain         file tracks leading into one 4-million-record chain (64 MiB)
#   sparse-chains 64     file tracks starting chains of records 64 KiB apart
#   sparse-chains 256      that run through every later disk (64 MiB, 256 MiB)
#   funnel-sparse 256    walks from 256 starts of their own into one sparse chain (256 MiB)
#   funnel-dense         walks from 256 starts into one dense 65,535-record chain (1.1 MB)
#   funnel-dense-ids     the same, an ID a record, each file's second sector sought
#
#   bench/run.sh [--quick] [--against D88CUT]
#
# --quick measures in build-bench/run only, with fewer runs. --against
# measures another build of d88cut (an earlier version, say) beside this
# one in every measurement of the same run, so that a change can be shown
# to make nothing slower. Needs
# libbenchmark-dev, hyperfine and strace. A run of d88cut writes its files
# and cat writes nothing, so the file system counts: the whole runs are
# measured in build-bench/run and, where it exists, in tmpfs (/dev/shm).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
against=
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=true ;;
    --against) against=$(realpath "$2"); shift ;;
    *) echo "usage: bench/run.sh [--quick] [--against D88CUT]" >&2; exit 2 ;;
  esac
  shift
done
build=$root/build-bench
# Static, as the executable of the .tar.gz is, whatever the build's default.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DD88CUT_BUILD_BENCH=ON -DD88CUT_STATIC=ON \
      -DD88CUT_TEST_WINDOWS=OFF -DD88CUT_TEST_WEB=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
work=$build/run
mkdir -p "$work"
cd "$work"
make_image() {  # FILE KIND [MIB]
  local file=$1
  shift
  "$build/bench/make_hostile_image" "$@" "$file"
}
"$build/tools/make_sample_image" ordinary.d88
make_image hostile.d88 long-tracks
make_image full.d88 full-tracks
make_image full-ids.d88 full-tracks-ids
make_image full-shared.d88 full-track-shared
make_image chain.d88 shared-chain
make_image sparse64.d88 sparse-chains 64
make_image sparse256.d88 sparse-chains 256
make_image funnel-sparse.d88 funnel-sparse 256
make_image funnel-dense.d88 funnel-dense
make_image funnel-dense-ids.d88 funnel-dense-ids
images=(ordinary.d88 hostile.d88 full.d88 full-ids.d88 full-shared.d88 chain.d88 sparse64.d88 sparse256.d88
        funnel-sparse.d88 funnel-dense.d88 funnel-dense-ids.d88)

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== readSector at the end of a 4,096-record chain (goal: <= 15 ns per step), and from a walk's notes"
"$build/bench/read_sector_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

measure() {  # IMAGE RUNS [HYPERFINE OPTIONS...]
  local image=$1 runs=$2
  shift 2
  $quick && runs=$(( (runs + 4) / 5 ))
  hyperfine -N --warmup 3 --runs "$runs" --export-json times.json "$@" \
            "cat $image" "$build/d88cut $image" ${against:+"$against $image"} >/dev/null
  python3 - <<'PY'
import json
cat, cut, *earlier = json.load(open("times.json"))["results"]
print(f"  cat    {cat['mean'] * 1e3:8.3f} ms   median {cat['median'] * 1e3:8.3f} ms")
print(f"  d88cut {cut['mean'] * 1e3:8.3f} ms   median {cut['median'] * 1e3:8.3f} ms")
print(f"  d88cut / cat: {cut['mean'] / cat['mean']:.2f} (means), {cut['median'] / cat['median']:.2f} (medians)")
for other in earlier:
    print(f"  against {other['mean'] * 1e3:7.3f} ms   median {other['median'] * 1e3:8.3f} ms"
          f"   d88cut / against: {cut['median'] / other['median']:.2f} (medians),"
          f" {(cut['median'] - other['median']) * 1e3:+.3f} ms")
PY
  strace -f -c -o syscalls.txt "$build/d88cut" "$image" >/dev/null 2>&1
  echo "  system calls of d88cut: $(awk '$NF == "total" { print $(NF-2) }' syscalls.txt)"
  if [ -n "$against" ]; then
    strace -f -c -o syscalls.txt "$against" "$image" >/dev/null 2>&1
    echo "  system calls against: $(awk '$NF == "total" { print $(NF-2) }' syscalls.txt)"
  fi
}

# The same under an address-space limit of 4 MiB, where an image larger
# than the limit leaves room for is not mapped but read through the window.
limited() {  # IMAGE RUNS
  local image=$1 runs=$2
  $quick && runs=$(( (runs + 2) / 3 ))
  echo "$image under ulimit -v 4096, $(stat -c %s "$image") bytes"
  hyperfine -N --warmup 1 --runs "$runs" --export-json times.json \
            "sh -c 'ulimit -v 4096; exec cat $image'" "sh -c 'ulimit -v 4096; exec $build/d88cut $image'" \
            ${against:+"sh -c 'ulimit -v 4096; exec $against $image'"} >/dev/null
  python3 - <<'PY'
import json
cat, cut, *earlier = json.load(open("times.json"))["results"]
print(f"  cat    median {cat['median'] * 1e3:8.3f} ms   d88cut median {cut['median'] * 1e3:8.3f} ms"
      f"   d88cut / cat: {cut['median'] / cat['median']:.2f}")
for other in earlier:
    print(f"  against median {other['median'] * 1e3:7.3f} ms   d88cut / against: {cut['median'] / other['median']:.2f},"
          f" {(cut['median'] - other['median']) * 1e3:+.3f} ms")
PY
}

hostile() {  # IMAGE DESCRIPTION RUNS
  echo "$2, $(stat -c %s "$1") bytes (goal: <= 20 x cat, < 1 s)"
  measure "$1" "$3"
}

dirs=("$work")
! $quick && [ -d /dev/shm ] && [ -w /dev/shm ] && dirs+=("$(mktemp -d /dev/shm/d88cut-bench.XXXXXX)")
for dir in "${dirs[@]}"; do
  [ "$dir" = "$work" ] || cp "${images[@]}" "$dir/"
  cd "$dir"
  echo
  echo "== in $dir ($(stat -f -c %T .))"
  echo "ordinary image, $(stat -c %s ordinary.d88) bytes (goal: <= 1.0 x cat, <= 110 system calls)"
  measure ordinary.d88 300
  echo "ordinary image, the output files removed before each run"
  measure ordinary.d88 300 --prepare "rm -f DRIVER VOICE MUS100 MUS101 MUS102 MUS103 MUS104 VOICE2 MUS200"
  hostile hostile.d88 "long tracks (4,096 records)" 20
  hostile full.d88 "full tracks (65,535 records)" 10
  hostile full-ids.d88 "full tracks, an ID a record" 10
  hostile full-shared.d88 "one full track for the four file tracks" 10
  hostile chain.d88 "one shared chain" 10
  hostile sparse64.d88 "sparse chains, 64 KiB steps" 10
  hostile sparse256.d88 "sparse chains, 64 KiB steps" 10
  hostile funnel-sparse.d88 "walks from 256 starts into one sparse chain" 10
  hostile funnel-dense.d88 "walks from 256 starts into one dense chain" 20
  hostile funnel-dense-ids.d88 "walks from 256 starts into one dense chain, an ID a record" 20
  if [ "$dir" = "${dirs[-1]}" ]; then
    echo
    echo "== read through the window where the system refuses the mapping (in $(stat -f -c %T .))"
    limited ordinary.d88 100
    limited hostile.d88 10
    limited full.d88 5
    limited sparse64.d88 5
    limited sparse256.d88 3
    limited funnel-sparse.d88 3
    limited funnel-dense.d88 10
  fi
  [ "$dir" = "$work" ] || rm -rf "$dir"
done
