#!/usr/bin/env bash
# Builds the project and runs every test with CTest.
#   scripts/test.sh             normal build (build/)
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build (build-sanitize/)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=default
[ "${1:-}" = "--sanitize" ] && preset=sanitize
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# The server-store tests get a throwaway PostgreSQL cluster (ROF2_TEST_PG_URL and
# ROF2_TEST_PG_PASSWORD), removed when CTest ends.
scripts/pg-test-cluster.sh run -- ctest --preset "$preset" -j "$(nproc)"
