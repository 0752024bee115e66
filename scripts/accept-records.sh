#!/usr/bin/env bash
# Makes new records after a change that is meant to change the picture: the suites that compare with
# records run in record mode (they write into the build tree and report themselves skipped, and still
# fail where a picture shows no strands near the motion or strands where nothing moved), then every new
# record is copied over the kept one, with how far it moved. Look at the pictures before committing them.
# Usage: scripts/accept-records.sh [BUILD_DIR]   (default build/release, already built)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
rm -rf "$build/records"
KF_RECORD_REFERENCES=1 ctest --test-dir "$build" -R 'ReferenceFramesTest|ReferenceFieldsTest|VariantFrames|DebrisFrames' \
    -j"$(nproc)" --output-on-failure
"$build/tests/support/kf_accept_records" "$build/records" .
