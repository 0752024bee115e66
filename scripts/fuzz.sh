#!/usr/bin/env bash
# Builds the plugMain fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and fuzzes for a bounded
# time, starting from the seed corpus in fuzz/corpus. FUZZ_SECONDS sets the time (default 180). New inputs
# go to build/fuzz/corpus, never into the repository; a finding leaves its input in build/fuzz/findings
# and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh clang libclang-rt-dev
cmake --preset fuzz
cmake --build --preset fuzz

work=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$work" "$findings"
# llvmpipe keeps its last reference to a texture just deleted in a scene still drawing, in a pool
# whose entries are not 8-byte aligned; LeakSanitizer would read such a texture as lost until the
# driver frees it with the scene, a frame or an instance later.
export LSAN_OPTIONS=use_unaligned=1${LSAN_OPTIONS:+:$LSAN_OPTIONS}
./build/fuzz/fuzz/filaro_fuzz "$work" fuzz/corpus \
  -max_total_time="${FUZZ_SECONDS:-180}" -max_len=512 -timeout=60 -rss_limit_mb=6144 \
  -artifact_prefix="$findings/" -print_final_stats=1
