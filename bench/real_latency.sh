#!/usr/bin/env bash
# The latency benchmark with real servers: nginx (HTTP/1.1 with kept connections, and HTTP/2
# over TLS) behind bench/delay_proxy, where opening a connection costs R and every chunk R/2
# each way. taotu-cli in both rules at -j 1, 6, 16 beside one curl process, curl --parallel
# (HTTP/1.1 and HTTP/2), aria2c and the floor, on the same 300 pictures of 80 KB; with the
# connections each opened (the proxy counts them; the site has one host).
# 新版页面 over HTTP/2 runs through bench/todays_job.cpp, which trusts the throw-away CA.
# Usage: real_latency.sh TAOTU_CLI TODAYS_JOB DELAY_PROXY SITE_FOLDER WORK_FOLDER [R_MS...];
# prints a table. REAL_LATENCY_RUNS (1) runs each row that often and takes the median.
set -euo pipefail
cli=$(realpath "$1") todays=$(realpath "$2") delay_proxy=$(realpath "$3") site=$4 work=$5
shift 5
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(20 100)
runs=${REAL_LATENCY_RUNS:-1}
bench=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=link.sh
. "$bench/link.sh"
mkdir -p "$work"
work=$(realpath "$work")
pictures=300
min_kb=70

# The site with its pictures where today's pages keep them (/imgextra/), so that both rules
# take all 300.
make_site() {
  local into=$1 origin=$2
  rm -rf "$into"
  cp -r "$site" "$into"
  mkdir -p "$into/imgextra/css"
  mv "$into/main" "$into/desc" "$into/imgextra/"
  find "$into/css" -type f ! -name '*.css' -exec mv {} "$into/imgextra/css/" \;
  sed -i -e 's|@ORIGIN@/main/|@ORIGIN@/imgextra/main/|g' -e 's|@ORIGIN@/desc/|@ORIGIN@/imgextra/desc/|g' \
    "$into/item.htm" "$into/desc.js"
  sed -i 's|url(@ORIGIN@/css/|url(@ORIGIN@/imgextra/css/|g' "$into"/css/*.css
  grep -rlF '@ORIGIN@' "$into" | xargs sed -i "s|@ORIGIN@|$origin|g"
}

mkdir -p "$work/root"
start_nginx "$work/root"
trap stop_nginx EXIT
port=$(free_port)

table=$work/table.md
{
  echo "| R | what | time | ratio | connections (most at once) | peak memory | pictures |"
  echo "| --- | --- | --- | --- | --- | --- | --- |"
} >"$table"
for r in "${delays[@]}"; do
  for scheme in http https; do
    upstream=$plain
    [ $scheme = https ] && upstream=$tls
    origin="$scheme://127.0.0.1:$port"
    rm -rf "$work/root"
    make_site "$work/root" "$origin"
    sed -e "s|@ORIGIN@|$origin|g" -e 's#/main/#/imgextra/main/#' -e 's#/desc/#/imgextra/desc/#' \
      -e 's#/css/\([a-z][0-9]*\.[a-z]*\)"#/imgextra/css/\1"#' "$site/../latency-list.txt" >"$work/list.cfg"
    sed -e 's|^url = "\(.*\)"$|\1|' -e 's|^output = "\(.*\)"$|  out=\1|' "$work/list.cfg" >"$work/list.aria2"
    measure() { behind "$1" "$r" "$upstream" "$port" "${@:2}"; }
    for _ in $(seq "$runs"); do
      if [ $scheme = http ]; then
        for j in 1 6 16; do measure "r$r-original$j" "$cli" -j "$j" -o "$work/out" "$origin/item.htm?id=1"; done
        for j in 1 6 16; do measure "r$r-modern-h1-$j" "$cli" --modern -j "$j" -o "$work/out" "$origin/item.htm?id=1"; done
        measure "r$r-curl1" curl -s --output-dir "$work/out" --config "$work/list.cfg"
        for j in 6 16; do
          measure "r$r-curl-h1-$j" curl -s --http1.1 --parallel --parallel-max "$j" --output-dir "$work/out" --config "$work/list.cfg"
          measure "r$r-aria$j" aria2c -q --allow-overwrite=true --file-allocation=none --auto-save-interval=0 \
            -j "$j" -x 1 -d "$work/out" -i "$work/list.aria2"
        done
      else
        for j in 1 6 16; do
          measure "r$r-modern-h2-$j" "$todays" "$work/cert.pem" "$j" "$work/out" "$origin/item.htm?id=1"
          measure "r$r-curl-h2-$j" curl -s --http2 --cacert "$work/cert.pem" --parallel --parallel-max "$j" \
            --output-dir "$work/out" --config "$work/list.cfg"
          measure "r$r-aria-tls$j" aria2c -q --allow-overwrite=true --file-allocation=none --auto-save-interval=0 \
            --ca-certificate="$work/cert.pem" -j "$j" -x 1 -d "$work/out" -i "$work/list.aria2"
        done
      fi
    done
  done
done

row() { # R, label, name, baseline name (or a number of seconds)
  local base=$4 ratio=""
  [ -f "$work/$base.runs" ] && base=$(secs "$base")
  [ -n "$base" ] && ratio=$(ratio "$(secs "$3")" "$base")
  echo "| $1 ms | $2 | $(secs "$3") s | $ratio | $(opened "$3") ($(at_once "$3")) | $(mib "$3") MiB | $(written "$3") |" >>"$table"
}
for r in "${delays[@]}"; do
  # The floor: a round trip to connect, one for each document (page, description, sheet),
  # then ceil(pictures / N) rounds of one round trip; the bytes cost nothing on loopback.
  floor() { awk -v r="$r" -v n="$1" -v p="$pictures" -v tls="$2" 'BEGIN {printf "%.2f", r / 1000 * (1 + tls + 3 + int((p + n - 1) / n))}'; }
  row "$r" "one curl process (HTTP/1.1, kept connection)" "r$r-curl1" "$(floor 1 0)"
  row "$r" "original rules -j 1 vs one curl" "r$r-original1" "r$r-curl1"
  row "$r" "新版页面 -j 1 (HTTP/1.1) vs one curl" "r$r-modern-h1-1" "r$r-curl1"
  for j in 6 16; do
    row "$r" "curl --parallel-max $j, HTTP/1.1, vs the floor" "r$r-curl-h1-$j" "$(floor "$j" 0)"
    row "$r" "original rules -j $j vs curl --parallel-max $j HTTP/1.1" "r$r-original$j" "r$r-curl-h1-$j"
    row "$r" "新版页面 -j $j (HTTP/1.1) vs curl --parallel-max $j HTTP/1.1" "r$r-modern-h1-$j" "r$r-curl-h1-$j"
    row "$r" "original rules -j $j vs aria2c -j $j" "r$r-original$j" "r$r-aria$j"
    row "$r" "新版页面 -j $j (HTTP/1.1) vs aria2c -j $j" "r$r-modern-h1-$j" "r$r-aria$j"
  done
  for j in 1 6 16; do
    row "$r" "curl --parallel-max $j, HTTP/2 over TLS, vs the floor" "r$r-curl-h2-$j" "$(floor "$j" 1)"
    row "$r" "新版页面 -j $j, HTTP/2 over TLS, vs curl --parallel-max $j HTTP/2" "r$r-modern-h2-$j" "r$r-curl-h2-$j"
    row "$r" "新版页面 -j $j, HTTP/2 over TLS, vs the floor" "r$r-modern-h2-$j" "$(floor "$j" 1)"
    row "$r" "新版页面 -j $j, HTTP/2 over TLS, vs aria2c -j $j over TLS" "r$r-modern-h2-$j" "r$r-aria-tls$j"
  done
done
cat "$table"
