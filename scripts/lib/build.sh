# shellcheck shell=bash disable=SC2034  # the lists are used by the scripts that source this
# Shared by the scripts that configure and build (sourced, not run).
#
# Each build folder has one owner configuration, written here, and every
# script that uses a folder sets all of the project's options explicitly, so
# whatever ran before (another script, or an earlier configure by hand)
# cannot change what it builds. build/ is the optimised build: build/vinta
# and build/rafdump are the programs, and their tests and the example writer
# are built there too.

vinta_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
vinta_jobs="${VINTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# build/ and build-sanitize/: everything, with the tests and benchmarks.
# The Python package is built in build/ alone, for Debian's Python
# (vinta_python): a sanitized extension module cannot be loaded by a Python
# that is not.
vinta_optimised_options=(-DCMAKE_BUILD_TYPE=Release -DVINTA_WERROR=ON -DVINTA_SANITIZE=OFF
                         -DVINTA_TESTS=ON -DVINTA_BENCH=ON -DVINTA_FUZZ=OFF -DVINTA_RAFDUMP=ON
                         -DVINTA_PYTHON_MODULE=ON "-DPython3_EXECUTABLE=${vinta_python:-/usr/bin/python3}")
vinta_sanitizer_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTA_WERROR=ON -DVINTA_SANITIZE=ON
                         -DVINTA_TESTS=ON -DVINTA_BENCH=ON -DVINTA_FUZZ=OFF -DVINTA_RAFDUMP=ON
                         -DVINTA_PYTHON_MODULE=OFF)
# build-tsan/: the tests of the threaded paths, with ThreadSanitizer.
vinta_tsan_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTA_WERROR=ON -DVINTA_SANITIZE=OFF
                    -DVINTA_TESTS=ON -DVINTA_BENCH=OFF -DVINTA_FUZZ=OFF -DVINTA_RAFDUMP=ON
                    -DVINTA_PYTHON_MODULE=OFF
                    "-DCMAKE_CXX_FLAGS=-fsanitize=thread" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread")
# build-fuzz/: the libFuzzer targets, with clang.
vinta_fuzz_options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTA_WERROR=ON
                    -DVINTA_SANITIZE=OFF -DVINTA_TESTS=ON -DVINTA_BENCH=OFF -DVINTA_FUZZ=ON
                    -DVINTA_RAFDUMP=ON -DVINTA_PYTHON_MODULE=OFF)

# vinta_quietly WHAT COMMAND...: runs the command and shows its output only
# when it fails.
vinta_quietly() {
  local what=$1; shift
  local log
  log="$("$@" 2>&1)" || {
    printf '%s\n' "$log" >&2
    echo "error: $what failed" >&2
    return 1
  }
}

# vinta_configure DIR OPTION...: configures DIR quietly.
vinta_configure() {
  local dir=$1; shift
  vinta_quietly "configuring $dir" cmake -S "$vinta_root" -B "$dir" "$@"
}

# vinta_build_quietly DIR TARGET...: builds the targets quietly.
vinta_build_quietly() {
  local dir=$1; shift
  vinta_quietly "building $* in $dir" cmake --build "$dir" -j "$vinta_jobs" --target "$@"
}
