#!/bin/sh
# Runs the client's contract suite against a fresh zx-server with the demo
# database: contract.sh ZX_SERVER ZXCORE_CONNECTION_TESTS
set -u
server="$1"
tests="$2"
dir=$(mktemp -d)
out="$dir/server.out"
"$server" --data "$dir/data" --port 0 --listen 127.0.0.1 --demo >"$out" 2>&1 &
pid=$!
port=""
i=0
while [ $i -lt 600 ]; do
  port=$(sed -n 's/^zx-server listening on .*:\([0-9][0-9]*\)$/\1/p' "$out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
  i=$((i + 1))
done
if [ -z "$port" ]; then
  echo "zx-server did not come up:" >&2
  cat "$out" >&2
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
ZX_CONTRACT_SERVER="127.0.0.1:$port" ZX_CONTRACT_LOGIN=Admin ZX_CONTRACT_PASSWORD= \
  "$tests" --gtest_filter='Contract*'
rc=$?
kill -TERM "$pid"
wait "$pid"
src=$?
if [ "$src" -ne 0 ]; then
  echo "zx-server ended with $src:" >&2
  cat "$out" >&2
fi
rm -rf "$dir"
[ "$rc" -eq 0 ] && [ "$src" -eq 0 ]
