#!/usr/bin/env bash
# build-asan-pellix.sh SOURCE BUILD: builds the pellix program alone with
# AddressSanitizer into BUILD (BUILD/bin/pellix) for the run of the
# end-to-end tests under a sanitizer. Only the program's own code: no speech
# or language engine (the tests put the scripted ones beside it), no tests,
# lightly optimised, line tables only; ccache makes a rebuild of unchanged
# code quick.
set -euo pipefail
source=$1
build=$2
export CCACHE_BASEDIR="$source"
mkdir -p "$build"
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_CXX_FLAGS=-O1 -g1" "-DCMAKE_C_FLAGS=-O1 -g1" \
  -DPELLIX_SANITIZE=address -DPELLIX_WITH_WHISPER=OFF -DPELLIX_WITH_LLAMA=OFF -DPELLIX_TESTS=OFF -DPELLIX_BENCH=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target pellix -j"${PELLIX_ASAN_JOBS:-4}"
