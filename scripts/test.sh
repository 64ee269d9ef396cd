#!/usr/bin/env bash
# Builds and runs every test (the README's second command). Run it as yourself or as root: the
# package installs and the test servers (which chroot and switch users) go through sudo when
# this is not root.
#   1. installs what the tests need (scripts/install-deps.sh test);
#   2. normal build (the desktop program too when Qt 6 is present), unit tests;
#   3. starts the loopback servers (scripts/test-env.sh), integration tests and the desktop
#      program's tests;
#   4. the Debian package from the normal build, unpacked into a scratch root: the programs
#      start from there, the desktop entry and the metainfo pass their validators;
#   5. ASan+UBSan build and ThreadSanitizer build of the engine and integration tests, run
#      against a fresh set of servers;
#   6. libFuzzer targets built with clang, each run for a fixed number of inputs.
# Ends with "N passed, N failed" and a non-zero status when anything failed.
#
# Settings (environment): TARNWICK_BUILD_ROOT (build folders, default build-test/ in the
# checkout), TARNWICK_JOBS (default 2), TARNWICK_FUZZ_RUNS (inputs per fuzz target, default 20000),
# TARNWICK_TEST_STEPS (which steps to run, default "source unit integration package asan tsan fuzz").
set -uo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$REPO"
BUILD_ROOT=${TARNWICK_BUILD_ROOT:-$REPO/build-test}
JOBS=${TARNWICK_JOBS:-2}
FUZZ_RUNS=${TARNWICK_FUZZ_RUNS:-20000}
STEPS=" ${TARNWICK_TEST_STEPS:-source unit integration package asan tsan fuzz} "
mkdir -p "$BUILD_ROOT"
BUILD_ROOT=$(cd "$BUILD_ROOT" && pwd)

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$BUILD_ROOT/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1}

started=$SECONDS
PASSED=0
FAILED=0
SKIPPED=0
PROBLEMS=()

say() { printf '\n=== %s (%ds)\n' "$*" $((SECONDS - started)); }
problem() {
    PROBLEMS+=("$1")
    FAILED=$((FAILED + 1))
    echo "*** FAILED: $1"
}
has_step() { [[ $STEPS == *" $1 "* ]]; }

# ccache (when installed) keeps its cache under the build root, not in anybody's home.
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR=${CCACHE_DIR:-$BUILD_ROOT/ccache}
    LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure NAME DIR CMAKE-ARGS...
configure() {
    local name=$1 dir=$2
    shift 2
    if ! cmake -S "$REPO" -B "$dir" -G Ninja "${LAUNCHER[@]}" "$@" >"$dir.configure.log" 2>&1; then
        tail -n 30 "$dir.configure.log"
        problem "$name: configure (log: $dir.configure.log)"
        return 1
    fi
}

# build NAME DIR [TARGETS...]: keeps going past a failing file, so that the tests that did
# build still run (a test whose executable is missing shows up as a failed *_NOT_BUILT test).
build() {
    local name=$1 dir=$2
    shift 2
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    if ! cmake --build "$dir" -j "$JOBS" "${targets[@]}" -- -k 0; then
        problem "$name: build"
    fi
    return 0
}

# The build targets among NAMES... that this configuration defines.
existing_targets() {
    local dir=$1 t all
    shift
    all=$(cmake --build "$dir" --target help 2>/dev/null)
    for t in "$@"; do grep -q "^$t:" <<<"$all" && echo "$t"; done
}

# run_ctest NAME DIR CTEST-ARGS...: runs ctest and adds its totals (from its JUnit report).
# CTEST_JOBS overrides the parallelism: the integration tests run one at a time, since they
# share the servers' one FTP root.
run_ctest() {
    local name=$1 dir=$2
    shift 2
    local junit=$BUILD_ROOT/junit-$name.xml
    rm -f "$junit"
    ctest --test-dir "$dir" --output-on-failure --no-tests=ignore -j "${CTEST_JOBS:-$JOBS}" --timeout 600 \
        --output-junit "$junit" "$@"
    local rc=$?
    if [ ! -s "$junit" ]; then
        [ $rc = 0 ] || problem "$name: ctest could not run (status $rc)"
        return
    fi
    local line tests failures skipped
    # ctest writes the attributes of <testsuite> one per line.
    line=$(tr '\n\t' '  ' <"$junit" | grep -m1 -o '<testsuite [^>]*>')
    tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$line")
    failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$line")
    skipped=$(sed -n 's/.* skipped="\([0-9]*\)".*/\1/p' <<<"$line")
    tests=${tests:-0} failures=${failures:-0} skipped=${skipped:-0}
    PASSED=$((PASSED + tests - failures - skipped))
    FAILED=$((FAILED + failures))
    SKIPPED=$((SKIPPED + skipped))
    echo "--- $name: $((tests - failures - skipped)) passed, $failures failed, $skipped skipped"
    if [ "$failures" -gt 0 ]; then
        PROBLEMS+=("$name: $failures test(s) failed")
    elif [ $rc != 0 ]; then
        problem "$name: ctest status $rc"
    fi
}

# ---------------------------------------------------------------- test environment

# The servers need root: anybody else starts and stops them through sudo.
AS_ROOT=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        AS_ROOT=(sudo)
    else
        AS_ROOT=(false)
    fi
fi

ENV_UP=0
env_stop() {
    if [ $ENV_UP = 1 ]; then
        # Keep the servers' logs next to the builds for whoever reads a failure.
        if [ -n "${TARNWICK_TEST_ENV:-}" ] && [ -d "$(dirname "$TARNWICK_TEST_ENV")/log" ]; then
            rm -rf "$BUILD_ROOT/test-env-logs"
            cp -r "$(dirname "$TARNWICK_TEST_ENV")/log" "$BUILD_ROOT/test-env-logs" 2>/dev/null
        fi
        "${AS_ROOT[@]}" bash "$REPO/scripts/test-env.sh" stop "$(dirname "$TARNWICK_TEST_ENV")" >/dev/null 2>&1
        ENV_UP=0
        unset TARNWICK_TEST_ENV
    fi
}
# A fresh set of servers (and fixture files) for each run of the integration tests.
env_start() {
    env_stop
    local out
    if [ "${AS_ROOT[0]:-}" = false ]; then
        problem "test environment: the servers need root, and sudo is not installed (run this as root)"
        return 1
    fi
    if out=$("${AS_ROOT[@]}" bash "$REPO/scripts/test-env.sh" start); then
        eval "$out"
        export TARNWICK_TEST_ENV
        ENV_UP=1
        return 0
    fi
    problem "test environment did not start"
    return 1
}
trap 'env_stop' EXIT
trap 'echo "interrupted"; exit 130' INT TERM

# ---------------------------------------------------------------- steps

# sanitizer_run NAME SANITIZER: engine and integration tests under one sanitizer.
sanitizer_run() {
    local name=$1 dir=$BUILD_ROOT/$1
    say "$name build (engine and integration tests)"
    configure "$name" "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DTARNWICK_SANITIZE="$2" -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=ON || return
    local targets
    targets=$(existing_targets "$dir" engine_tests integration_tests)
    if [ -z "$targets" ]; then
        echo "no engine or integration tests yet"
        return
    fi
    # shellcheck disable=SC2086
    build "$name" "$dir" $targets
    say "$name tests"
    run_ctest "$name-engine" "$dir" -L '^engine$'
    env_start && CTEST_JOBS=1 run_ctest "$name-integration" "$dir" -L '^integration$'
}

# fuzz_runs: every fuzz target for a fixed number of inputs.
fuzz_runs() {
    local src name exe corpus log
    for src in "$REPO"/tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$src" .cpp)
        exe=$FUZZ/tests/fuzz/$name
        if [ ! -x "$exe" ]; then
            problem "fuzz $name: not built"
            continue
        fi
        # libFuzzer adds what it finds to its first corpus folder: give it a scratch copy.
        corpus=$BUILD_ROOT/fuzz-corpus/$name
        rm -rf "$corpus" && mkdir -p "$corpus"
        [ -d "$REPO/tests/fuzz/corpus/$name" ] && cp -r "$REPO/tests/fuzz/corpus/$name/." "$corpus/"
        log=$BUILD_ROOT/fuzz-$name.log
        # The time cap only shortens a run on a slow machine; it never decides the result.
        if (cd "$BUILD_ROOT" && "$exe" -runs="$FUZZ_RUNS" -max_total_time=300 -timeout=25 -rss_limit_mb=2048 \
            -artifact_prefix="$BUILD_ROOT/fuzz-$name-" "$corpus") >"$log" 2>&1; then
            PASSED=$((PASSED + 1))
            echo "ok   $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1)"
        else
            tail -n 40 "$log"
            problem "fuzz $name (log: $log; crashing input: $BUILD_ROOT/fuzz-$name-*)"
        fi
    done
}

# check NAME COMMAND...: one test of the package step, passed when the command succeeds.
check() {
    local name=$1
    shift
    local log=$BUILD_ROOT/package-check.log
    if "$@" >"$log" 2>&1; then
        PASSED=$((PASSED + 1))
        echo "ok   package: $name"
    else
        tail -n 30 "$log"
        problem "package: $name"
        return 1
    fi
}

# The screenshot run of the unpacked desktop program: at least one PNG file.
# shellcheck disable=SC2317 # called through check
screenshot_check() {
    local exe=$1 shots=$2
    rm -rf "$shots" && mkdir -p "$shots"
    # The cap only stops a hung run; the result is the PNG files.
    TARNWICK_HOME=$BUILD_ROOT/package-home timeout 300 "$exe" --screenshot "$shots" &&
        ls "$shots"/*.png
}

# Removal must leave nothing behind: every file under /usr, no maintainer scripts that could
# write elsewhere.
# shellcheck disable=SC2317 # called through check
package_layout_check() {
    local deb=$1 outside scripts
    outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./usr/' -e '^\./$')
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v -x -e './' -e './control' -e './md5sums')
    echo "outside /usr: ${outside:-none}; maintainer scripts: ${scripts:-none}"
    [ -z "$outside" ] && [ -z "$scripts" ]
}

# package_step: the Debian package from the normal build, unpacked with dpkg -x.
package_step() {
    say "package build"
    if [ ! -f "$MAIN/build.ninja" ]; then
        configure main "$MAIN" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DTARNWICK_GUI=ON \
            -DTARNWICK_TESTS=ON || return
    fi
    local targets
    targets=$(existing_targets "$MAIN" tarnwick tarnwick-cli tarnwick_man)
    # shellcheck disable=SC2086
    build package "$MAIN" $targets
    local out=$BUILD_ROOT/package root=$BUILD_ROOT/package-root deb debs
    rm -rf "$out" "$root" "$BUILD_ROOT/package-home"
    mkdir -p "$out" "$root"
    if ! cpack --config "$MAIN/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
        tail -n 30 "$out.log"
        problem "package: cpack (log: $out.log)"
        return
    fi
    debs=("$out"/tarnwick_*.deb)
    deb=${debs[0]}
    say "package checks ($(basename "${deb:-none}"))"
    check "unpacks (dpkg -x)" dpkg -x "$deb" "$root" || return
    check "files under /usr only, no maintainer scripts" package_layout_check "$deb"
    # shellcheck disable=SC2016 # the inner shell expands $1
    check "dependencies from dpkg-shlibdeps" bash -c 'dpkg-deb -f "$1" Depends | grep -E "libc6.*libssl3|libssl3.*libc6"' _ "$deb"
    check "tarnwick-cli --help" env TARNWICK_HOME="$BUILD_ROOT/package-home" "$root/usr/bin/tarnwick-cli" --help
    # shellcheck disable=SC2016
    check "manual page (with the --help text)" bash -c 'zcat "$1" | grep -q "^\.SH OPTIONS" && zcat "$1" | grep -q iploc' _ "$root/usr/share/man/man1/tarnwick-cli.1.gz"
    check "sounds in the data folder" ls "$root/usr/share/tarnwick/wav/download.wav" "$root/usr/share/tarnwick/wav/upload.wav"
    if [ -x "$root/usr/bin/tarnwick" ]; then
        # No display at all: --help and --version still answer (and end with status 0).
        # shellcheck disable=SC2016 # the inner shell expands $1
        check "tarnwick --help and --version without a display" env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \
            bash -c '"$1" --help | grep -q screenshot && "$1" --version | grep -q "^tarnwick "' _ "$root/usr/bin/tarnwick"
        check "tarnwick --screenshot (offscreen)" screenshot_check "$root/usr/bin/tarnwick" "$BUILD_ROOT/package-shots"
        check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/tarnwick.desktop"
        check "appstreamcli validate" appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
        check "icons" ls "$root"/usr/share/icons/hicolor/{scalable/apps/tarnwick.svg,48x48/apps/tarnwick.png,256x256/apps/tarnwick.png}
    fi
}

# source_checks: the checks of the tree that need no build, one test each.
source_checks() {
    say "source checks"
    local what
    for what in layering format; do
        if bash "$REPO/scripts/check-source.sh" "$what"; then
            PASSED=$((PASSED + 1))
        else
            problem "source: $what"
        fi
    done
}

# The whole run is one function, so that bash has read all of it before it starts.
main() {
    say "installing test dependencies"
    if ! bash "$REPO/scripts/install-deps.sh" test; then
        problem "installing dependencies"
        echo "$PASSED passed, $FAILED failed"
        exit 1
    fi

    has_step source && source_checks

    MAIN=$BUILD_ROOT/main
    if has_step unit || has_step integration; then
        say "normal build"
        if configure main "$MAIN" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DTARNWICK_GUI=ON \
            -DTARNWICK_TESTS=ON; then
            build main "$MAIN"
            # The desktop program's tests drive whole sessions too: they run with the servers up.
            if has_step unit; then
                say "unit tests"
                run_ctest unit "$MAIN" -LE '^(integration|gui)$'
            fi
            if has_step integration; then
                say "integration and desktop program tests"
                env_start && CTEST_JOBS=1 run_ctest integration "$MAIN" -L '^(integration|gui)$'
            fi
        fi
    fi

    has_step package && package_step

    has_step asan && sanitizer_run asan address
    has_step tsan && sanitizer_run tsan thread
    env_stop

    if has_step fuzz; then
        FUZZ=$BUILD_ROOT/fuzz
        say "fuzz build (clang)"
        if ! ls "$REPO"/tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
            echo "no fuzz targets yet"
        elif CC=clang CXX=clang++ configure fuzz "$FUZZ" -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTARNWICK_FUZZ=ON -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=ON; then
            build fuzz "$FUZZ" tarnwick_fuzzers
            say "fuzz runs ($FUZZ_RUNS inputs each)"
            fuzz_runs
        fi
    fi

    say "summary (wall time $((SECONDS - started)) s)"
    [ $SKIPPED -gt 0 ] && echo "$SKIPPED skipped (their servers or tools were missing)"
    local p
    for p in "${PROBLEMS[@]}"; do echo "  failed: $p"; done
    echo "$PASSED passed, $FAILED failed"
    [ $FAILED = 0 ] && [ ${#PROBLEMS[@]} = 0 ]
}

main "$@"
exit
