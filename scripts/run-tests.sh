#!/usr/bin/env bash
# Installs what the selected tests need, builds what they run, and runs
# them; with no option, every test. Each test starts its own Xvfb, so no
# display is needed. docs/testing.md says what each part proves and where
# the time goes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

usage() {
    cat <<'EOF'
usage: scripts/run-tests.sh [OPTION]... [-- CTEST_ARGUMENT...]

With no option, every part below: the Windows releases, the web page and
the three native trees built side by side, then every test.

  --only PART[,PART...]  only these parts (the option may be repeated):
                           unit            build/'s tests that need no X server
                           x11             build/'s tests on Xvfb
                           memcheck        build/'s runs of the demo under valgrind
                           windows         the Windows builds under Wine (in build/)
                           web             the web page in the browsers (in build/)
                           debian-allegro  the behaviour tables, in build-debian-allegro/
                           debug-library   every table, in build-debug-library/
                         Only what those parts need is installed and built.
  -L REGEX               the parts whose label matches REGEX; like ctest's -L
                         (repeated, every one must match), and passed to it
  -R REGEX, -E REGEX     the tests whose names match, or don't (the last -R
                         counts, the -E add up); -R alone keeps to unit, x11 and memcheck
                         (names in windows and web begin with windows. and
                         web.: add --only windows or web for those)
  --quick                the same as --only unit: seconds, no Wine, no browser
  --busy                 one busy process per core beside the run, from start
                         to end (stress-ng --cpu), as on a machine doing other work
  -h, --help             this text; nothing is installed or built
  -- ARGUMENT...         the rest goes to ctest as it is
EOF
}

fail_usage() {
    echo "run-tests.sh: $1" >&2
    usage >&2
    exit 2
}

all_parts=(unit x11 memcheck windows web debian-allegro debug-library)
only_list() {
    local listed
    IFS=, read -ra listed <<<"$1"
    [ ${#listed[@]} -gt 0 ] || fail_usage "--only needs a part"
    only+=("${listed[@]}")
}
only=()
label_regexes=()
name_regex=
has_name_regex=false
exclude_regexes=()
ctest_extra=()
busy=false
while [ $# -gt 0 ]; do
    case $1 in
        -h | --help) usage; exit 0 ;;
        --quick) only+=(unit) ;;
        --busy) busy=true ;;
        --only | -L | -R | -E)
            [ $# -ge 2 ] || fail_usage "$1 needs an argument"
            case $1 in
                --only) only_list "$2" ;;
                -L) label_regexes+=("$2") ;;
                -R) name_regex=$2; has_name_regex=true ;;
                -E) exclude_regexes+=("$2") ;;
            esac
            shift ;;
        --only=*) only_list "${1#--only=}" ;;
        --) shift; ctest_extra=("$@"); break ;;
        *) fail_usage "unknown option $1" ;;
    esac
    shift
done

is_part() {
    local part
    for part in "${all_parts[@]}"; do [ "$part" = "$1" ] && return 0; done
    return 1
}
for part in "${only[@]}"; do
    is_part "$part" || fail_usage "no part is called $part"
done

# The parts that run: those named, else those whose label matches every
# -L, else (with -R alone) build/'s native ones, else all.
selected=()
if [ ${#only[@]} -gt 0 ]; then
    for part in "${all_parts[@]}"; do
        for named in "${only[@]}"; do
            if [ "$named" = "$part" ]; then selected+=("$part"); break; fi
        done
    done
elif [ ${#label_regexes[@]} -gt 0 ]; then
    for part in "${all_parts[@]}"; do
        matches=true
        for regex in "${label_regexes[@]}"; do
            [[ $part =~ $regex ]] || matches=false
        done
        $matches && selected+=("$part")
    done
    [ ${#selected[@]} -gt 0 ] || fail_usage "no part's label matches -L ${label_regexes[*]}"
elif $has_name_regex; then
    selected=(unit x11 memcheck)
else
    selected=("${all_parts[@]}")
fi
selects() {
    local part
    for part in "${selected[@]}"; do [ "$part" = "$1" ] && return 0; done
    return 1
}

# ctest takes one -R and one -E: a later -R replaces an earlier one, as
# in ctest, and the -E are joined.
name_options=()
$has_name_regex && name_options=(-R "$name_regex")
[ ${#exclude_regexes[@]} -eq 0 ] || name_options+=(-E "$(IFS='|'; echo "${exclude_regexes[*]}")")

source "$here/packages.sh"

# What build/ holds of the selection, as a ctest label expression.
build_labels=()
for part in unit x11 memcheck windows web; do
    selects "$part" && build_labels+=("$part")
done

# The packages in two rounds: first what the builds need, then, while
# they run, what only the tests run (Wine, the browsers, valgrind, the
# image tools), which no build reads. Both rounds skip what is there.
build_round=("${build_packages[@]}" "${harness_packages[@]}")
test_round=()
architecture_option=()
if selects windows; then
    build_round+=("${windows_packages[@]}" "$(windows_compiler_package i686)" "$(windows_compiler_package x86_64)")
    test_round+=("${wine_packages[@]}")
    architecture_option=(--add-architecture "$wine_architecture")
fi
if selects web; then
    # shellcheck disable=SC2207  # web_node_packages: none, or two words
    build_round+=("${web_packages[@]}" $(web_node_packages))
    test_round+=("${web_test_packages[@]}")
fi
# build-debug-library/ runs the ImageMagick table too.
if selects x11 || selects debug-library; then
    test_round+=("${image_tool_packages[@]}")
fi
selects memcheck && test_round+=("${memcheck_packages[@]}")
$busy && build_round+=("${busy_packages[@]}")
"$here/install-packages.sh" "${architecture_option[@]}" "${build_round[@]}"

# What the run leaves behind goes when it ends, however it ends: the busy
# processes (stopped by their parent's id), the builds' make, the second
# round of packages (waited for) and the logs' folder.
stress_pid=
make_pid=
background=()
logs=$(mktemp -d)
cleanup() {
    [ -z "$make_pid" ] || kill "$make_pid" 2>/dev/null || true
    [ -z "$stress_pid" ] || kill "$stress_pid" 2>/dev/null || true
    # An install is let finish rather than stopped halfway through dpkg.
    for pid in "${background[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$logs"
}
trap cleanup EXIT
if $busy; then
    stress-ng --cpu "$(nproc)" --quiet &
    stress_pid=$!
fi

# Tests that can't run for a missing package fail the configuration
# rather than leave themselves out; an optional group (tests/CMakeLists.txt)
# is ON where its part is selected and OFF where it isn't, whatever an
# earlier run left in the cache.
native_options=(-DBUILD_TESTING=ON -DMAGIC_PINK_REQUIRE_TESTS=ON)
group_for_part() {
    case $1 in
        x11) echo MAGIC_PINK_IMAGE_TOOL_TESTS ;;
        memcheck) echo MAGIC_PINK_MEMCHECK_TESTS ;;
        windows) echo MAGIC_PINK_WINDOWS_TESTS ;;
        web) echo MAGIC_PINK_WEB_TESTS ;;
    esac
}
# VALUE for the selected groups of build/, OFF for the others.
build_groups() {
    local part
    for part in x11 memcheck windows web; do
        if selects "$part"; then
            echo "-D$(group_for_part "$part")=$1"
        else
            echo "-D$(group_for_part "$part")=OFF"
        fi
    done
}
# The other two trees: their own code unoptimised, which also builds
# faster; the Windows, web and memcheck tests would repeat build/'s, and
# build-debian-allegro/ builds only the behaviour tables.
other_tree_options=(-DCMAKE_BUILD_TYPE=Debug "${native_options[@]}"
                    -DMAGIC_PINK_MEMCHECK_TESTS=OFF -DMAGIC_PINK_WINDOWS_TESTS=OFF -DMAGIC_PINK_WEB_TESTS=OFF)

# The builds, side by side under one make whose jobserver shares $(nproc)
# jobs among every build's make, the longest first. The second round of
# packages and npm ci run meanwhile beside them, taking no job: they wait
# on the network and dpkg. A native tree is first built with its groups
# AUTO, so that it need not wait for those, then configured again with
# them ON once they are in and the Windows and web builds, which build/'s
# tests of them need, are made: a few seconds, and a build of what the
# groups add. (The Windows and web builds share the sample image's build
# and Allegro's source: the first to need them makes them.)
first_round=$logs/first.mk
second_round=$logs/second.mk
: >"$first_round"
: >"$second_round"
step() {
    local makefile=$1 target=$2 word recipe=
    shift 2
    for word in "$here/run-step.sh" "$target" "$logs/$target.log" "$@"; do
        recipe+=" $(printf '%q' "$word")"
    done
    printf '.PHONY: all %s\nall: %s\n%s:\n\t+@%s\n' "$target" "$target" "$target" "${recipe//\$/\$\$}" >>"$makefile"
}

if [ ${#test_round[@]} -gt 0 ]; then
    "$here/run-step.sh" test-packages "$logs/test-packages.log" \
        "$here/install-packages.sh" "${architecture_option[@]}" "${test_round[@]}" &
    background+=($!)
fi
if selects web; then
    # puppeteer-core, at the versions tests/web/package-lock.json pins; it
    # drives Debian's Chromium and downloads no browser.
    "$here/run-step.sh" npm-ci "$logs/npm-ci.log" \
        sh -c "cd '$root/tests/web' && exec npm ci --no-audit --no-fund --loglevel=error" &
    background+=($!)
fi

selects windows && step "$first_round" windows-builds "$here/build-windows.sh" --with-tests
selects web && step "$first_round" web-build "$here/build-web.sh" --with-tests
if [ "${build_labels[*]}" = unit ]; then
    # The tests that need no X server, and only what they link.
    mapfile -t off_groups < <(build_groups OFF)
    # shellcheck disable=SC2016  # expanded by that bash
    step "$first_round" build bash -c 'cmake -S "$1" -B "$1/build" "${@:2}" >/dev/null && cmake --build "$1/build" --target unit_tests' \
        - "$root" "${native_options[@]}" "${off_groups[@]}"
elif [ ${#build_labels[@]} -gt 0 ]; then
    mapfile -t auto_groups < <(build_groups AUTO)
    mapfile -t on_groups < <(build_groups ON)
    step "$first_round" build "$here/build.sh" build "${native_options[@]}" "${auto_groups[@]}"
    step "$second_round" build-groups "$here/build.sh" build "${native_options[@]}" "${on_groups[@]}"
fi
if selects debug-library; then
    step "$first_round" build-debug-library "$here/build.sh" build-debug-library -DMAGIC_PINK_ALLEGRO_DEBUG=ON \
        "${other_tree_options[@]}" -DMAGIC_PINK_IMAGE_TOOL_TESTS=AUTO
    step "$second_round" build-debug-library-groups "$here/build.sh" build-debug-library \
        -DMAGIC_PINK_ALLEGRO_DEBUG=ON "${other_tree_options[@]}" -DMAGIC_PINK_IMAGE_TOOL_TESTS=ON
fi
if selects debian-allegro; then
    step "$first_round" build-debian-allegro "$here/build.sh" build-debian-allegro -DMAGIC_PINK_DEBIAN_ALLEGRO=ON \
        "${other_tree_options[@]}" -DMAGIC_PINK_IMAGE_TOOL_TESTS=OFF
fi

build_start=$SECONDS
# Every tree but build-debian-allegro/ builds Allegro from Debian's
# source: fetched once, here, rather than by several builds at once.
if [ ${#build_labels[@]} -gt 0 ] || selects debug-library; then
    "$here/fetch-allegro-source.sh" >/dev/null
fi
run_make() {
    [ -s "$1" ] || return 0
    make -f "$1" -j "$(nproc)" --no-print-directory all &
    make_pid=$!
    wait "$make_pid" || { make_pid=; echo "A build failed (above)." >&2; exit 1; }
    make_pid=
}
run_make "$first_round"
for pid in "${background[@]}"; do
    wait "$pid" || { echo "An install failed (above)." >&2; exit 1; }
done
run_make "$second_round"
echo "== Builds and installs: $(( SECONDS - build_start )) s"

# The selected trees' tests, one tree after another: build/'s first, the
# longest (tests/CMakeLists.txt's COST: the Wine prefixes, the real
# writers, the runs under Wine, in the browsers and under valgrind)
# started first among them; the other two trees take seconds. Most tests
# wait on an X server, Wine or the demo rather than on the CPU: twice as
# many run at once as there are cores. In build/ the selected parts are
# its labels; every test of the other two trees is in the tree's part.
# The -L options go to each as given.
user_labels=()
for regex in "${label_regexes[@]}"; do
    user_labels+=(-L "$regex")
done
parallel=$(( $(nproc) * 2 ))
failed=()
run_tests() {
    local tree=$1
    shift
    echo "== Tests in $tree"
    (cd "$root/$tree" && ctest --output-on-failure --parallel "$parallel" "${user_labels[@]}" "$@") ||
        failed+=("$tree")
}
test_start=$SECONDS
if [ ${#build_labels[@]} -gt 0 ]; then
    # With all of build/'s parts, every test there, whatever its label, so
    # that no test with a label of its own is left out of the full run;
    # else those with the parts' labels.
    build_selection=()
    if [ ${#build_labels[@]} -lt 5 ]; then
        build_regex=$(IFS='|'; echo "${build_labels[*]}")
        build_selection=(-L "^($build_regex)\$")
    fi
    # The tests labelled alone (web.timing) measure with no other test
    # running: they run last, by themselves, if the selection has them.
    run_tests build "${build_selection[@]}" -LE '^alone$' "${name_options[@]}" "${ctest_extra[@]}"
fi
selects debian-allegro && run_tests build-debian-allegro "${name_options[@]}" "${ctest_extra[@]}"
selects debug-library && run_tests build-debug-library "${name_options[@]}" "${ctest_extra[@]}"
if [ ${#build_labels[@]} -gt 0 ]; then
    alone=$(cd "$root/build" && ctest -N "${user_labels[@]}" "${build_selection[@]}" -L '^alone$' "${name_options[@]}")
    if grep -q 'Total Tests: [1-9]' <<<"$alone"; then
        run_tests build "${build_selection[@]}" -L '^alone$' "${name_options[@]}" "${ctest_extra[@]}"
    fi
fi
echo "== Tests: $(( SECONDS - test_start )) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    exit 1
fi
