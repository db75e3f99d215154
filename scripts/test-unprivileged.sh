#!/usr/bin/env bash
# Tests of refused access mean nothing to root, who may read and delete
# anything: they skip themselves there. Run as root (as CI is), this runs
# them once more as an unprivileged user, from a copy of the test program
# that user can reach, with a temporary folder of that user's own.
# Usage: scripts/test-unprivileged.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: test-unprivileged.sh BUILD_DIR}
if [ "$(id -u)" != 0 ]; then
  echo "test-unprivileged: not root, the tests ran unprivileged already"
  exit 0
fi
user=nobody
group=$(id -gn "$user")
dir=$(mktemp -d)
trap 'chmod -R u+rwX "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
cp "$build/quarlen_tests" "$dir/"
mkdir "$dir/tmp" "$dir/home"
chown "$user:$group" "$dir/tmp" "$dir/home"
chmod 755 "$dir"
filter='MainFrmLaunch.*:ShellClearFolder.*:ShellStartPage.*:ZipExtract.ReadOnly*'
echo "== tests as $user: $filter"
setpriv --reuid="$user" --regid="$group" --clear-groups \
  env HOME="$dir/home" TMPDIR="$dir/tmp" XDG_CACHE_HOME="$dir/home/.cache" \
  "$dir/quarlen_tests" --gtest_filter="$filter" --gtest_brief=1
