#!/usr/bin/env bash
# Runs scripts/test in a folder of its own with the machine set-up, the build
# and ctest replaced by stand-ins that log their calls and fail on request,
# and checks that it sets up, builds and runs ctest in that order, that it
# fails when a part did, that it never builds the tree a second time (the
# fuzz script's build), and that it names every test that needed a second try.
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
# ctest's log names each run of a test; RUNS lists the runs, one a line.
cat >"$work/bin/ctest" <<STUB
#!/usr/bin/env bash
echo "ctest" >>"$log"
mkdir -p Testing/Temporary
i=0
while IFS= read -r name; do
  [ -n "\$name" ] || continue
  i=\$((i + 1))
  printf '%s/9 Testing: %s\n%s/9 Test: %s\nCommand: "tests_x"\n' "\$i" "\$name" "\$i" "\$name"
done <<<"\${RUNS:-}" >Testing/Temporary/LastTest.log
[ "\${FAIL:-}" != "ctest" ]
STUB
chmod +x "$work/tree/scripts/"* "$work/bin/ctest"

failures=0
# fail: which stand-in fails; status: what the script should end with (0 or not);
# ran: the calls it should make, in order.
check() {
  local fail=$1 want=$2 ran=$3
  : >"$log"
  PATH="$work/bin:$PATH" FAIL="$fail" "$work/tree/scripts/test" >"$work/said" 2>&1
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
all="setup |build |ctest"
check "" 0 "$all"
check "ctest" 1 "$all"
check "setup " 1 "setup "
check "build " 1 "setup |build "

# Tests run twice are named at the end, whether their second try passed or
# not; a test run once is not.
RUNS=$'Once.Passes\nFlaky.Second\nBroken.Always\nFlaky.Second\nBroken.Always' check "ctest" 1 "$all"
for name in Flaky.Second Broken.Always; do
  if ! tail -n 4 "$work/said" | grep -qx "  $name"; then
    echo "FAIL: the retried $name is not named at the end:" >&2
    cat "$work/said" >&2
    failures=$((failures + 1))
  fi
done
if grep -q "Once.Passes" "$work/said"; then
  echo "FAIL: a test that passed at once is named as retried" >&2
  failures=$((failures + 1))
fi
RUNS=$'Once.Passes' check "" 0 "$all"
if ! grep -q "no test needed a second try" "$work/said"; then
  echo "FAIL: a run without retries does not say so" >&2
  failures=$((failures + 1))
fi
if [ $failures -ne 0 ]; then
  exit 1
fi
echo "scripts/test: every case as expected"
