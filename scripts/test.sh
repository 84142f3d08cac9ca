#!/usr/bin/env bash
# Builds the project and runs every test with CTest.
#   scripts/test.sh             normal build (build/)
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build (build-sanitize/)
#   scripts/test.sh --tsan      ThreadSanitizer build of the exchange thread's tests only
#                               (build-tsan/; its preset names the targets and the tests)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=default
[ "${1:-}" = "--sanitize" ] && preset=sanitize
[ "${1:-}" = "--tsan" ] && preset=tsan
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
# The server-store tests get a throwaway PostgreSQL cluster (ROF2_TEST_PG_URL and
# ROF2_TEST_PG_PASSWORD), removed when CTest ends.
scripts/pg-test-cluster.sh run -- ctest --preset "$preset" -j "$(nproc)"
