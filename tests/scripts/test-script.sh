#!/usr/bin/env bash
# Runs scripts/test in a folder of its own with the machine set-up, the build,
# ctest and the fuzz script replaced by stand-ins that log their calls and
# fail on request, and checks that the fuzz targets are built and replayed
# whatever ctest gave, and that the script fails when either part did.
set -u
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pellix-scripts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$script" "$work/tree/scripts/test"
log=$work/log
for name in setup build fuzz; do
  cat >"$work/tree/scripts/$name" <<STUB
#!/usr/bin/env bash
echo "$name \$*" >>"$log"
[ "\${FAIL:-}" != "$name \$*" ]
STUB
done
cat >"$work/bin/ctest" <<STUB
#!/usr/bin/env bash
echo "ctest" >>"$log"
[ "\${FAIL:-}" != "ctest" ]
STUB
chmod +x "$work/tree/scripts/"* "$work/bin/ctest"

failures=0
# fail: which stand-in fails; status: what the script should end with (0 or not);
# ran: the calls it should make, in order.
check() {
  local fail=$1 want=$2 ran=$3
  : >"$log"
  PATH="$work/bin:$PATH" FAIL="$fail" "$work/tree/scripts/test" >/dev/null 2>&1
  local status=$?
  local calls
  calls=$(paste -sd'|' "$log")
  if { [ "$want" = 0 ] && [ $status -ne 0 ]; } || { [ "$want" != 0 ] && [ $status -eq 0 ]; }; then
    echo "FAIL (${fail:-nothing fails}): ended with $status" >&2
    failures=$((failures + 1))
  fi
  if [ "$calls" != "$ran" ]; then
    echo "FAIL (${fail:-nothing fails}): ran '$calls', not '$ran'" >&2
    failures=$((failures + 1))
  fi
}
all="setup |build |ctest|fuzz --build-only|fuzz --seeds"
check "" 0 "$all"
check "ctest" 1 "$all"
check "fuzz --seeds" 1 "$all"
check "fuzz --build-only" 1 "setup |build |ctest|fuzz --build-only"
check "build " 1 "setup |build "
if [ $failures -ne 0 ]; then
  exit 1
fi
echo "scripts/test: every case as expected"
