#!/usr/bin/env bash
# The installed tree and the packages as the developers of the calling modules
# use them. One check per run, named by the first argument:
#   install        cmake --install into a fresh prefix; the files, soname and debuglinks
#   cmake          the C example built with find_package(TUXANW64) and run
#   pkg-config     the C example built with the flags of tuxanw64.pc and run
#   msvc           (win64) a program of the MSVC target without C run-time, linked
#                  by lld-link against TUXANW64.lib, run under Wine
#   archive        the CPack archives and what they hold
#   reproducible   the library built twice from this tree in two folders: identical bytes
# The test's CMakeLists passes the build's settings in TUXAN_* variables.
set -euo pipefail
# (No "producer | grep -q" below: grep's early exit would fail the pipeline.)

check=$1
: "${TUXAN_SOURCE:?}" "${TUXAN_BUILD:?}" "${TUXAN_PREFIX:?}" "${TUXAN_WORK:?}" "${TUXAN_WIN64:?}"
: "${TUXAN_VERSION:?}" "${TUXAN_VERSION_TEXT:?}" "${TUXAN_BUILD_TYPE:?}" "${TUXAN_CC:?}" "${TUXAN_OBJDUMP:?}"
work=$TUXAN_WORK/$check
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The example's machine-wide location: ALLUSERSPROFILE/lumentarvio/brelo/brelo.ini.
root=$work/allusers
mkdir -p "$root/lumentarvio/brelo"
cp "$TUXAN_SOURCE/examples/brelo.ini" "$root/lumentarvio/brelo/brelo.ini"

# Runs PROGRAM [ARGS...] with ALLUSERSPROFILE at $root: natively, or under Wine
# through cmd, since Wine sets ALLUSERSPROFILE itself (no blanks in the paths:
# Wine's cmd takes no quotes there).
run_program() {
    if [ "$TUXAN_WIN64" = 1 ]; then
        local windows="Z:${1//\//\\}"
        shift
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
            wine cmd /c "set ALLUSERSPROFILE=Z:${root//\//\\}&& $windows $*"
    else
        ALLUSERSPROFILE=$root "$@"
    fi
}

# The example's output: one line per resource record of examples/brelo.ini.
expect_example_output() {
    local output=$1
    grep -q "^AUTOM01  resource AUTOM01  channel 1 PAD 1 LAD 1" <<<"$output" || fail "example output: $output"
    grep -q "^CELLULE3 resource ROBOT01  channel 12 PAD 0 LAD 5" <<<"$output" || fail "example output: $output"
    [ "$(wc -l <<<"$output")" -eq 15 ] || fail "expected 15 resource lines: $output"
}

# The prefix made by the install check (the tests that use it depend on it).
require_prefix() {
    [ -f "$TUXAN_PREFIX/include/tuxanw64.h" ] || fail "no installed tree at $TUXAN_PREFIX"
}

# Whether PROGRAM, which a part of a check needs, is here; on CI (CI=true),
# whose .ci/install brings it, its absence fails the check instead.
available() {
    command -v "$1" >/dev/null && return 0
    [ "${CI:-}" != true ] || fail "$1 is missing here (.ci/install brings it)"
    return 1
}

exe=""
[ "$TUXAN_WIN64" = 1 ] && exe=.exe
soname=libTUXANW64.so.${TUXAN_VERSION%%.*}

case $check in
install)
    rm -rf "$TUXAN_PREFIX"
    cmake --install "$TUXAN_BUILD" --prefix "$TUXAN_PREFIX" >"$work/install.log"
    cd "$TUXAN_PREFIX"
    files=(include/tuxanw64.h "bin/tuxan$exe" lib/cmake/TUXANW64/TUXANW64Config.cmake
           lib/cmake/TUXANW64/TUXANW64ConfigVersion.cmake lib/cmake/TUXANW64/TUXANW64Targets.cmake
           lib/pkgconfig/tuxanw64.pc share/TUXANW64/README.md share/TUXANW64/examples/brelo.ini
           share/TUXANW64/examples/log4crc.xml share/TUXANW64/examples/c/example.c
           share/TUXANW64/examples/c/CMakeLists.txt share/TUXANW64/lnav/tuxanw64_log.json
           share/man/man1/tuxan.1 share/bash-completion/completions/tuxan)
    if [ "$TUXAN_WIN64" = 1 ]; then
        binaries=(bin/TUXANW64.dll bin/tuxan.exe)
        files+=(lib/libTUXANW64.dll.a lib/TUXANW64.lib)
    else
        binaries=("lib/libTUXANW64.so.$TUXAN_VERSION" bin/tuxan)
        files+=(lib/libTUXANW64.so "lib/$soname")
        grep -Eq "SONAME +${soname//./\\.}$" <<<"$("$TUXAN_OBJDUMP" -p "lib/libTUXANW64.so.$TUXAN_VERSION")" ||
            fail "the soname is not $soname"
    fi
    files+=("${binaries[@]}")
    for file in "${files[@]}"; do
        [ -e "$file" ] || fail "not installed: $file"
    done
    # Release builds: stripped binaries naming their debug files, installed beside them.
    if [ "$TUXAN_BUILD_TYPE" != Debug ]; then
        for binary in "${binaries[@]}"; do
            [ -f "$binary.debug" ] || fail "no debug file $binary.debug"
            sections=$("$TUXAN_OBJDUMP" -h "$binary")
            grep -q "\.gnu_debuglink" <<<"$sections" || fail "$binary has no debuglink"
            ! grep -q "\.debug_info" <<<"$sections" || fail "$binary is not stripped"
            grep -q "\.debug_info" <<<"$("$TUXAN_OBJDUMP" -h "$binary.debug")" || fail "$binary.debug has no debug information"
        done
    fi
    # man finds the installed page; bash-completion loads the installed completion on first use.
    if available man; then
        MANPATH=$TUXAN_PREFIX/share/man man -w tuxan >/dev/null || fail "man does not find the installed tuxan(1)"
    fi
    loader=/usr/share/bash-completion/bash_completion
    [ -f "$loader" ] || [ "${CI:-}" != true ] || fail "no $loader here (.ci/install brings bash-completion)"
    if [ -f "$loader" ]; then
        loaded=$(XDG_DATA_DIRS=$TUXAN_PREFIX/share bash --norc --noprofile -c \
            'source "$1"; __load_completion tuxan; complete -p tuxan' _ "$loader" 2>&1) || true
        grep -q "_tuxan" <<<"$loaded" || fail "bash-completion does not load the installed completion: $loaded"
    fi
    # The installed tool finds the installed library.
    version=$(run_program "$TUXAN_PREFIX/bin/tuxan$exe" --version)
    grep -q "^tuxan $TUXAN_VERSION" <<<"$version" || fail "tuxan --version: $version"
    grep -Eq "^TUXANW64 ${TUXAN_VERSION_TEXT//./\\.} \\(.*(bin.TUXANW64\\.dll|lib/${soname//./\\.})\\)" \
        <<<"$version" || fail "tuxan --version: $version"
    # tuxan.exe: a version resource like the library's (UTF-16 strings), and its manifest.
    if [ "$TUXAN_WIN64" = 1 ]; then
        resource=$(strings -el bin/tuxan.exe)
        for name in FileVersion ProductVersion; do
            [ "$(grep -A1 -x "$name" <<<"$resource" | tail -1)" = "$TUXAN_VERSION_TEXT" ] ||
                fail "tuxan.exe has no $name $TUXAN_VERSION_TEXT"
        done
        grep -q -x "tuxan.exe" <<<"$resource" || fail "tuxan.exe has no OriginalFilename"
        grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$(strings bin/tuxan.exe)" || fail "tuxan.exe has no manifest"
    fi
    ;;

cmake)
    require_prefix
    toolchain=()
    [ -n "${TUXAN_TOOLCHAIN:-}" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$TUXAN_TOOLCHAIN")
    cmake -S "$TUXAN_PREFIX/share/TUXANW64/examples/c" -B "$work/build" -G Ninja "${toolchain[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$TUXAN_PREFIX" >"$work/configure.log" ||
        { cat "$work/configure.log"; fail "the consumer does not configure"; }
    cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log"; fail "the consumer does not build"; }
    expect_example_output "$(run_program "$work/build/example$exe")"
    ;;

pkg-config)
    require_prefix
    # Only our file: the build machine's .pc files are not the target's.
    export PKG_CONFIG_LIBDIR=$TUXAN_PREFIX/lib/pkgconfig
    [ "$(pkg-config --modversion tuxanw64)" = "$TUXAN_VERSION" ] || fail "pkg-config version"
    # shellcheck disable=SC2046 # the flags are words
    "$TUXAN_CC" $(pkg-config --cflags tuxanw64) "$TUXAN_PREFIX/share/TUXANW64/examples/c/example.c" \
        $(pkg-config --libs tuxanw64) -o "$work/example$exe"
    if [ "$TUXAN_WIN64" = 1 ]; then
        cp "$TUXAN_PREFIX/bin/TUXANW64.dll" "$work/"
        output=$(run_program "$work/example.exe")
    else
        output=$(LD_LIBRARY_PATH=$(pkg-config --variable=libdir tuxanw64) run_program "$work/example")
        expect_example_output "$output"
        # The README's lines, as written, with the prefix of this install.
        lines=$(awk '/^pkg-config \(the file finds/ { found = 1; next }
                     found && /^    / { print substr($0, 5); next }
                     found && /^```|^[A-Z]/ { exit }' "$TUXAN_SOURCE/README.md")
        [ -n "$lines" ] || fail "no pkg-config lines in the README"
        mkdir -p "$work/readme"
        cp "$TUXAN_PREFIX/share/TUXANW64/examples/c/example.c" "$work/readme/"
        output=$(cd "$work/readme" && unset PKG_CONFIG_LIBDIR &&
            ALLUSERSPROFILE=$root bash -euc "${lines//\/opt\/tuxanw64/$TUXAN_PREFIX}")
    fi
    expect_example_output "$output"
    ;;

msvc)
    require_prefix
    # The header in Microsoft's C mode, as C89 and as the compiler's default C.
    for std in -std=c89 ""; do
        clang --target=x86_64-pc-windows-msvc -ffreestanding $std -Wall -Wextra -Werror -pedantic \
            -I"$TUXAN_PREFIX/include" -c "$TUXAN_SOURCE/tests/package/msvc_consumer.c" -o "$work/msvc_consumer.obj"
    done
    lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib /out:"$work/msvc_consumer.exe" \
        "$work/msvc_consumer.obj" "$TUXAN_PREFIX/lib/TUXANW64.lib"
    cp "$TUXAN_PREFIX/bin/TUXANW64.dll" "$work/"
    status=0
    run_program "$work/msvc_consumer.exe" || status=$?
    # examples/brelo.ini has 4 channels.
    [ "$status" -eq 4 ] || fail "the MSVC program exited with $status (4 channels expected)"
    ;;

archive)
    cpack --config "$TUXAN_BUILD/CPackConfig.cmake" -B "$work" >"$work/cpack.log" ||
        { cat "$work/cpack.log"; fail "cpack failed"; }
    top=TUXANW64-$TUXAN_VERSION
    if [ "$TUXAN_WIN64" = 1 ]; then
        top=$top-win64
        listing=$(cmake -E tar tf "$work/$top.zip")
        expected=(bin/TUXANW64.dll bin/tuxan.exe include/tuxanw64.h lib/libTUXANW64.dll.a lib/TUXANW64.lib
                  lib/cmake/TUXANW64/TUXANW64Config.cmake lib/pkgconfig/tuxanw64.pc share/TUXANW64/README.md
                  share/TUXANW64/examples/brelo.ini share/TUXANW64/examples/c/example.c
                  share/TUXANW64/lnav/tuxanw64_log.json)
        [ "$TUXAN_BUILD_TYPE" = Debug ] || expected+=(bin/TUXANW64.dll.debug bin/tuxan.exe.debug)
    else
        top=$top-linux-$(uname -m)
        listing=$(tar tzf "$work/$top.tar.gz")
        expected=("lib/libTUXANW64.so.$TUXAN_VERSION" "lib/$soname" lib/libTUXANW64.so bin/tuxan
                  include/tuxanw64.h lib/cmake/TUXANW64/TUXANW64Config.cmake lib/pkgconfig/tuxanw64.pc
                  share/TUXANW64/README.md share/TUXANW64/examples/c/example.c share/TUXANW64/lnav/tuxanw64_log.json)
        [ "$TUXAN_BUILD_TYPE" = Debug ] || expected+=("lib/libTUXANW64.so.$TUXAN_VERSION.debug" bin/tuxan.debug)
        deb=$(ls "$work"/tuxanw64_*.deb) || fail "no .deb made"
        if available dpkg-deb; then
            contents=$(dpkg-deb -c "$deb")
            for file in usr/include/tuxanw64.h "usr/lib/$soname" usr/bin/tuxan usr/share/TUXANW64/lnav/tuxanw64_log.json \
                usr/share/man/man1/tuxan.1 usr/share/bash-completion/completions/tuxan; do
                grep -q " \./$file" <<<"$contents" || fail "$deb lacks $file"
            done
            # The debug files where Debian's debuggers look, by build id, and none beside the binaries.
            if [ "$TUXAN_BUILD_TYPE" != Debug ]; then
                for binary in "$TUXAN_BUILD/tuxan" "$TUXAN_BUILD/libTUXANW64.so.$TUXAN_VERSION"; do
                    id=$(readelf -n "$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
                    [ -n "$id" ] || fail "$binary has no build id"
                    grep -q " \./usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug\$" <<<"$contents" ||
                        fail "$deb lacks the debug file of $binary by its build id $id"
                done
                ! grep -q "\.debug\$" <<<"$(grep -v "usr/lib/debug/" <<<"$contents")" ||
                    fail "$deb has debug files beside the binaries"
            fi
        fi
    fi
    for file in "${expected[@]}"; do
        grep -qx "$top/$file" <<<"$listing" || fail "the archive lacks $file: $listing"
    done
    ;;

reproducible)
    # One commit built in two folders, with the date of SOURCE_DATE_EPOCH.
    toolchain=()
    [ -n "${TUXAN_TOOLCHAIN:-}" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$TUXAN_TOOLCHAIN")
    export SOURCE_DATE_EPOCH=1700000000
    trees=(one two)
    pids=()
    for tree in "${trees[@]}"; do
        (cmake -S "$TUXAN_SOURCE" -B "$work/$tree" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
            -DTUXAN_TESTS=OFF && cmake --build "$work/$tree" --target TUXANW64) >"$work/$tree.log" 2>&1 &
        pids+=($!)
    done
    for i in 0 1; do
        wait "${pids[$i]}" || { cat "$work/${trees[$i]}.log"; fail "the ${trees[$i]} build failed"; }
    done
    if [ "$TUXAN_WIN64" = 1 ]; then
        library=TUXANW64.dll
    else
        library=libTUXANW64.so.$TUXAN_VERSION
    fi
    for file in "$library" "$library.debug"; do
        cmp "$work/one/$file" "$work/two/$file" || fail "$file differs between two builds"
        ! grep -q -a -F -e "$TUXAN_SOURCE" -e "$work" "$work/one/$file" || fail "$file holds a path of the build machine"
    done
    grep -q -a -F "##[Comments    Gestion de la Configuration BRELO WIN 64 (RELEASE) Nov 14 2023 22:13:20" \
        "$work/one/$library" || fail "the identification string does not carry the SOURCE_DATE_EPOCH date"
    ;;

*)
    fail "unknown check $check"
    ;;
esac
echo "$check: as expected"
