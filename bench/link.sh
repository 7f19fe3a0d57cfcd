# Sourced by the latency benchmarks: nginx serving a folder (HTTP/1.1 with kept connections,
# and HTTP/2 over TLS), and runs of a command behind bench/delay_proxy (a link of round trip
# R: a round trip to connect, R/2 each way for every chunk), timed, with peak memory and the
# connections the proxy counted. Needs $work (a folder of its own) and $delay_proxy set.

now() { date +%s%N; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nginx_pid=""
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# start_nginx ROOT: serves ROOT on 127.0.0.1:$plain (HTTP) and :$tls (HTTP/2 over TLS, with
# $work/cert.pem, made here).
start_nginx() {
  openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -days 1 -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
  plain=$(free_port)
  tls=$(free_port)
  mkdir -p "$work/tmp"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.log;
events { worker_connections 4096; }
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
  server { listen 127.0.0.1:$plain; location / { root $1; } }
  server {
    listen 127.0.0.1:$tls ssl http2;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    http2_max_concurrent_streams 128;
    location / { root $1; }
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  while ! (exec 9<>"/dev/tcp/127.0.0.1/$plain") 2>/dev/null; do sleep 0.05; done
}

stop_nginx() {
  [ -n "$nginx_pid" ] || return 0
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}

# behind NAME R UPSTREAM_PORT PORT COMMAND...: runs COMMAND behind a fresh delay proxy of
# round trip R ms that listens on PORT and relays to UPSTREAM_PORT. COMMAND writes into
# $work/out, emptied first. Appends to $work/NAME.runs one line: wall time in ns, peak memory
# in KiB, connections opened, most open at once, pictures written (files of $min_kb KiB or
# more).
behind() {
  local name=$1 r=$2 upstream=$3 port=$4
  shift 4
  rm -rf "$work/out" "$work/proxy.in" "$work/proxy.count"
  mkdir -p "$work/out"
  mkfifo "$work/proxy.in"
  "$delay_proxy" "$r" "$upstream" "$port" "$work/proxy.count" <"$work/proxy.in" >"$work/proxy.port" &
  local proxy=$!
  exec 3>"$work/proxy.in"
  while [ ! -s "$work/proxy.port" ]; do sleep 0.01; done
  local start
  start=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/$name.err" || true
  local took=$(($(now) - start))
  exec 3>&-
  wait "$proxy" 2>/dev/null || true
  local written
  written=$(find "$work/out" -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.gif' \) \
    -size +"$((min_kb - 1))"k | wc -l)
  echo "$took $(tail -1 "$work/rss") $(cat "$work/proxy.count") $written" >>"$work/$name.runs"
}

# Of NAME's runs: the median seconds; the highest peak memory in MiB; the most connections
# opened and open at once; the fewest pictures written.
secs() { awk '{print $1}' "$work/$1.runs" | median | awk '{printf "%.2f", $1 / 1e9}'; }
mib() { awk '{print $2}' "$work/$1.runs" | sort -g | tail -1 | awk '{printf "%.1f", $1 / 1024}'; }
opened() { awk '{print $3}' "$work/$1.runs" | sort -g | tail -1; }
at_once() { awk '{print $4}' "$work/$1.runs" | sort -g | tail -1; }
written() { awk '{print $5}' "$work/$1.runs" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
