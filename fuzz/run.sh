#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz and fuzzes for SECONDS in all; WORKERS parallel processes (default 1). Half the
# time goes to morlo32_fuzz, half to morlo_fuzz. Of each half, the first third mutates the real
# images (up to 2 MB each), when ../shared/images is there; the rest mutates small images (up to
# 64 KiB), which run far faster. Inputs that fail are written to build-fuzz/findings/, named
# after their target, and the script ends non-zero.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [WORKERS]}
workers=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
findings=$build/findings
shared_images=$root/../shared/images

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORLO32_FUZZ=ON -DMORLO32_TESTS=OFF >/dev/null
cmake --build "$build" --target morlo32_fuzz morlo_fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/big" "$work/small" "$findings"
cp "$root"/fuzz/corpus/* "$work/small/"
[ -f "$root/examples/sample/progs.dat" ] && cp "$root/examples/sample/progs.dat" "$work/small/sample.dat"
[ -d "$shared_images" ] && cp "$shared_images"/*.dat "$work/big/" 2>/dev/null
chmod -R u+w "$work"

export UBSAN_OPTIONS=print_stacktrace=1
# Each fuzzing process makes its private directory here; the ones killed at the end of a
# parallel run cannot remove theirs.
export TMPDIR=$work
status=0

# fuzz TARGET PHASE MAX_LEN SECONDS CORPUS...: one phase; its log is $work/TARGET-PHASE.log.
fuzz() {
  local target=$1 name=$1-$2 max_len=$3 time=$4
  shift 4
  local parallel=()
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers")
  local dict=$root/fuzz/morlo32.dict
  if [ "$target" = morlo_fuzz ]; then
    dict=$work/morlo.dict
    cat "$root/fuzz/morlo32.dict" "$root/fuzz/morlo.dict" >"$dict"
  fi
  echo "== $name: ${time}s, inputs up to $max_len bytes"
  "$build/fuzz/$target" "${parallel[@]}" -max_total_time="$time" -max_len="$max_len" -timeout=20 \
    -dict="$dict" -artifact_prefix="$findings/$target-" -print_final_stats=1 "$@" \
    >"$work/$name.log" 2>&1 || status=1
  # The last status line carries the executions and the coverage reached.
  { grep -E '^#[0-9]+' "$work/$name.log" || true; } | tail -n 1 |
    sed -E 's/^#([0-9]+):?[[:space:]]+([A-Z]+[[:space:]]+)?cov: ([0-9]+) ft: ([0-9]+).*/   \1 executions, coverage (cov) \3, features (ft) \4/'
  grep -E '==ERROR|runtime error|SUMMARY|Test unit written|artifact_prefix|^morlo(32)?_fuzz:' "$work/$name.log" || true
  # The log goes with the scratch directory: keep the lines around a finding.
  if grep -qE '==ERROR|runtime error|deadly signal|^morlo(32)?_fuzz:' "$work/$name.log"; then
    grep -E -B2 -A30 '==ERROR|runtime error|deadly signal|^morlo(32)?_fuzz:' "$work/$name.log" | head -n 80
  fi
}

# fuzz_target TARGET SECONDS: the real images first, then the small ones.
fuzz_target() {
  local target=$1 small_time=$2 big_time
  if ls "$work/big"/*.dat >/dev/null 2>&1; then
    big_time=$(($2 / 3 > 0 ? $2 / 3 : 1))
    small_time=$(($2 - big_time > 0 ? $2 - big_time : 1))
    fuzz "$target" real-images 2097152 "$big_time" "$work/big" "$work/small"
  fi
  fuzz "$target" small-images 65536 "$small_time" "$work/small"
}

half=$((seconds / 2 > 0 ? seconds / 2 : 1))
fuzz_target morlo32_fuzz "$half"
fuzz_target morlo_fuzz "$((seconds - half > 0 ? seconds - half : 1))"

if [ "$status" -ne 0 ]; then
  echo "fuzzing found a failing input; see $findings/" >&2
  exit 1
fi
echo "fuzzing found nothing"
