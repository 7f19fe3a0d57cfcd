#!/usr/bin/env bash
# The latency benchmark with real servers: nginx (HTTP/1.1 with kept connections, and HTTP/2
# over TLS) behind bench/delay_proxy.py, where opening a connection costs R and every chunk
# R/2 each way. taotu-cli in both rules at -j 1, 6, 16 beside one curl process, curl
# --parallel (HTTP/1.1 and HTTP/2), aria2c and the floor, on the same 300 pictures of 80 KB.
# 新版页面 over HTTP/2 runs through bench/todays_job.cpp, which trusts the throw-away CA.
# Usage: real_latency.sh TAOTU_CLI TODAYS_JOB SITE_FOLDER WORK_FOLDER [R_MS...]; prints a table.
set -euo pipefail
cli=$1 todays=$2 site=$3 work=$4
shift 4
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(20 100)
bench=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
pictures=300

now() { date +%s%N; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -days 1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
plain=$(free_port)
tls=$(free_port)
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

cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.log;
events { worker_connections 1024; }
http {
  access_log off;
  types { image/jpeg jpg; image/png png; image/gif gif; text/html htm; text/css css; application/javascript js; }
  keepalive_requests 100000;
  keepalive_timeout 60s;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server { listen 127.0.0.1:$plain; location / { root $work/root; } }
  server {
    listen 127.0.0.1:$tls ssl http2;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    http2_max_concurrent_streams 128;
    location / { root $work/root; }
  }
}
CONF
mkdir -p "$work/tmp" "$work/root"
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
proxy_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$proxy_pid" ] && wait "$proxy_pid" 2>/dev/null || true
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
}
trap cleanup EXIT

start_proxy() {
  rm -f "$work/proxy.in" "$work/proxy.port"
  mkfifo "$work/proxy.in"
  python3 "$bench/delay_proxy.py" "$1" "$2" <"$work/proxy.in" >"$work/proxy.port" 2>>"$work/proxy.err" &
  proxy_pid=$!
  exec 3>"$work/proxy.in"
  while [ ! -s "$work/proxy.port" ]; do sleep 0.05; done
  port=$(cat "$work/proxy.port")
}
stop_proxy() {
  exec 3>&-
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
}
# NAME COMMAND...: wall seconds and peak KiB into $work/NAME.
measure() {
  local name=$1
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  local start
  start=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
  echo "$(($(now) - start)) $(tail -1 "$work/rss") $(find "$work/out" -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.gif' \) -size +70k | wc -l)" >"$work/$name"
}

table=$work/table.md
{
  echo "| R | what | time | ratio | peak memory | pictures |"
  echo "| --- | --- | --- | --- | --- | --- |"
} >"$table"
for r in "${delays[@]}"; do
  for scheme in http https; do
    upstream=$plain
    [ $scheme = https ] && upstream=$tls
    start_proxy "$r" "$upstream"
    origin="$scheme://127.0.0.1:$port"
    rm -rf "$work/root"
    make_site "$work/root" "$origin"
    sed -e "s|@ORIGIN@|$origin|g" -e 's#/main/#/imgextra/main/#' -e 's#/desc/#/imgextra/desc/#' \
      -e 's#/css/\([a-z][0-9]*\.[a-z]*\)"#/imgextra/css/\1"#' "$site/../latency-list.txt" >"$work/list.cfg"
    sed -e 's|^url = "\(.*\)"$|\1|' -e 's|^output = "\(.*\)"$|  out=\1|' "$work/list.cfg" >"$work/list.aria2"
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
    stop_proxy
  done
done

secs() { awk '{printf "%.2f", $1 / 1e9}' "$work/$1"; }
mib() { awk '{printf "%.1f", $2 / 1024}' "$work/$1"; }
count() { awk '{print $3}' "$work/$1"; }
row() { # R, label, name, baseline name (or a number of seconds)
  local base=$4 ratio=""
  [ -f "$work/$base" ] && base=$(secs "$base")
  [ -n "$base" ] && ratio=$(awk -v a="$(secs "$3")" -v b="$base" 'BEGIN {printf "%.2f", a / b}')
  echo "| $1 ms | $2 | $(secs "$3") s | $ratio | $(mib "$3") MiB | $(count "$3") |" >>"$table"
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
