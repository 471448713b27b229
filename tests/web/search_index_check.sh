#!/usr/bin/env bash
# The search index against MiniSearch under node: search_index_fixture writes the index of a
# small collection and the terms of every code page's characters, search_index_check.mjs holds
# them against what MiniSearch and JavaScript make of the same texts. Exit 77 (skipped) when
# node or the search library (web/node_modules, from scripts/install-deps) is missing, never
# with MARZIPLEX_REQUIRE_WEB=1 (as CI runs it).
# Usage: search_index_check.sh FIXTURE SOURCE_DIR WORK_DIR
set -euo pipefail
fixture=$1
source_dir=$2
work=$3
skip() {
  echo "search index check: $1 (scripts/install-deps installs it)"
  [ "${MARZIPLEX_REQUIRE_WEB:-0}" = 1 ] && exit 1
  exit 77
}
command -v node >/dev/null 2>&1 || skip "node is not installed"
[ -f "$source_dir/web/node_modules/minisearch/package.json" ] || skip "web/node_modules has no minisearch"
rm -rf "$work"
mkdir -p "$work"
"$fixture" "$work"
node "$source_dir/tests/web/search_index_check.mjs" "$source_dir" "$work"
