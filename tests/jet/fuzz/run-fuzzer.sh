#!/bin/sh
# Builds the reader's libFuzzer harness with clang (the project itself builds with g++) and runs
# it on the test files for a while. Crashing inputs land in build/jet-fuzz/crashes; keep each one
# as a case in tests/jet/damage_test.cpp once it is fixed.
#   tests/jet/fuzz/run-fuzzer.sh [seconds]   (default 300)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$root/build/jet-fuzz"
seconds=${1:-300}
mkdir -p "$out/corpus" "$out/crashes"
cp -n "$here/../files/"*.mdb "$here/../files/"*.accdb "$out/corpus/" 2>/dev/null || true

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/driver/jet" "$here/fuzz_reader.cpp" "$root"/driver/jet/*.cpp -o "$out/fuzz_reader"

cd "$out"
./fuzz_reader -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=1048576 \
    -artifact_prefix="$out/crashes/" corpus
