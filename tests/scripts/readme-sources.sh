#!/bin/sh
# The README names every source the setup fetches: each "fetching the pinned
# X source" the setup says is an X the README's setup paragraph names.
set -eu
setup="$1"
readme="$2"
fetched=$(sed -n 's/.*echo "setup: fetching the pinned \(.*\) source".*/\1/p' "$setup")
[ -n "$fetched" ] || { echo "the setup fetches no pinned source it names" >&2; exit 1; }
# The paragraph after "Both commands install", joined into one line.
said=$(awk '/^Both commands install/{on=1} on&&/^$/{exit} on' "$readme" | tr '\n' ' ')
status=0
for name in $fetched; do
  case "$said" in
    *"$name"*) ;;
    *) echo "the README does not say the setup fetches $name: $said" >&2; status=1 ;;
  esac
done
exit $status
