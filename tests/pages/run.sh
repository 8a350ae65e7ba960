#!/usr/bin/env bash
# Page tests: the pages in headless Chromium (the system's) against a fake
# page bridge. Installs the pinned test driver on first use; never downloads
# a browser.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [[ ! -d node_modules/playwright-core ]]; then
  if [[ -f package-lock.json ]]; then
    npm ci --no-audit --no-fund --loglevel=error
  else
    npm install --no-audit --no-fund --loglevel=error
  fi
fi
# One file at a time: the machine is small and each file starts its own browser.
# Arguments name the test files to run; without any, all of them run.
if [[ $# -eq 0 ]]; then set -- ./*.test.mjs; fi
exec node --test --test-concurrency=1 "$@"
