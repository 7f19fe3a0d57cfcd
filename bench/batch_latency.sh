#!/usr/bin/env bash
# The batch benchmark: taotu-cli -i over a batch of items (18 pictures of 60 KB each, a page
# and a description) served by nginx behind bench/delay_proxy, beside curl --parallel
# --parallel-max N fetching the same pages, descriptions and pictures; both rules, round trips
# of 20 and 50 ms, N = 6 and 16. Then peak memory over a batch of 500 items.
# Usage: batch_latency.sh TAOTU_CLI MAKE_PAGES DELAY_PROXY WORK_FOLDER; prints a table.
# BATCH_ITEMS (40), BATCH_RUNS (3, a median; 0 runs only the memory rows), BATCH_DELAYS ("20 50"), BATCH_PARALLEL ("6 16"),
# BATCH_MEMORY_ITEMS (500; 0 skips the memory rows) change what it runs.
set -euo pipefail
cli=$(realpath "$1")
make_pages=$(realpath "$2")
delay_proxy=$(realpath "$3")
work=$4
items=${BATCH_ITEMS:-40}
runs=${BATCH_RUNS:-3}
delays=${BATCH_DELAYS:-20 50}
parallels=${BATCH_PARALLEL:-6 16}
memory_items=${BATCH_MEMORY_ITEMS:-500}
min_kb=60
bench=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=link.sh
. "$bench/link.sh"
mkdir -p "$work"
work=$(realpath "$work")
trap stop_nginx EXIT

port=$(free_port)
origin="http://127.0.0.1:$port"
# make_site ITEMS: the site of a batch of that many items under $work/batchITEMS, with the
# proxy's origin filled in.
make_site() {
  local at=$work/batch$1
  rm -rf "$at"
  "$make_pages" "$at" batch "$1"
  grep -rlF '@ORIGIN@' "$at/site" | xargs sed -i "s|@ORIGIN@|$origin|g"
  sed -i "s|@ORIGIN@|$origin|g" "$at/items.txt" "$at/list.txt"
}
make_site "$items"
[ "$memory_items" -gt 0 ] && make_site "$memory_items"
start_nginx "$work/batch$items/site"
modes=(original modern)
flag() { [ "$1" = modern ] && echo --modern || true; }
label() { [ "$1" = modern ] && echo "taotu-cli --modern" || echo "taotu-cli, original rules"; }

for _ in $(seq "$runs"); do
  for r in $delays; do
    for j in $parallels; do
      for mode in "${modes[@]}"; do
        # shellcheck disable=SC2046
        behind "r$r-$mode$j" "$r" "$plain" "$port" \
          "$cli" $(flag "$mode") -q -j "$j" -o "$work/out" -i "$work/batch$items/items.txt"
      done
      behind "r$r-curl$j" "$r" "$plain" "$port" curl -s --parallel --parallel-max "$j" \
        --output-dir "$work/out" --config "$work/batch$items/list.txt"
    done
  done
done
stop_nginx
if [ "$memory_items" -gt 0 ]; then
  start_nginx "$work/batch$memory_items/site"
  for j in $parallels; do
    for mode in "${modes[@]}"; do
      # shellcheck disable=SC2046
      behind "memory-$mode$j" 20 "$plain" "$port" \
        "$cli" $(flag "$mode") -q -j "$j" -o "$work/out" -i "$work/batch$memory_items/items.txt"
    done
  done
fi

pictures=$((items * 18))
echo "| R | N | what | time | vs curl | connections (most at once) | peak memory | pictures |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
[ "$runs" -gt 0 ] || delays=""
for r in $delays; do
  for j in $parallels; do
    curl_s=$(secs "r$r-curl$j")
    echo "| $r ms | $j | curl --parallel-max $j | $curl_s s | | $(opened "r$r-curl$j") ($(at_once "r$r-curl$j")) | $(mib "r$r-curl$j") MiB | $(written "r$r-curl$j") of $pictures |"
    for mode in "${modes[@]}"; do
      s=$(secs "r$r-$mode$j")
      echo "| $r ms | $j | $(label "$mode") -i, $items items | $s s | $(ratio "$s" "$curl_s") | $(opened "r$r-$mode$j") ($(at_once "r$r-$mode$j")) | $(mib "r$r-$mode$j") MiB | $(written "r$r-$mode$j") of $pictures |"
    done
  done
done
if [ "$memory_items" -gt 0 ]; then
  for j in $parallels; do
    for mode in "${modes[@]}"; do
      echo "| 20 ms | $j | $(label "$mode") -i, $memory_items items | $(secs "memory-$mode$j") s | | $(opened "memory-$mode$j") ($(at_once "memory-$mode$j")) | $(mib "memory-$mode$j") MiB | $(written "memory-$mode$j") of $((memory_items * 18)) |"
    done
  done
fi
