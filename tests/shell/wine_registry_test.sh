#!/bin/bash
# Builds the registry context-menu code for Windows with MinGW, runs Add and Remove under
# Wine and checks the keys they leave with Wine's own "reg" command, what the driver saw
# them write and tell the shell, and what the entry's own check says is installed.
#   wine_registry_test.sh <source dir> <work dir>
# Exits 77 (skipped) when the cross compiler or Wine is missing.
set -uo pipefail

SOURCE_DIR=$1
WORK_DIR=$2
SKIP=77

CXX=$(command -v x86_64-w64-mingw32-g++ || true)
if [ -z "$CXX" ]; then
    echo "SKIP: x86_64-w64-mingw32-g++ not found (Debian package g++-mingw-w64-x86-64)"
    exit $SKIP
fi
# Debian keeps the 64-bit loader off the PATH, in Wine's library folder.
WINE=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        WINE=$candidate
        break
    fi
done
if [ -z "$WINE" ]; then
    echo "SKIP: no Wine loader found (Debian package wine64)"
    exit $SKIP
fi
WINESERVER=""
for candidate in "$(dirname "$WINE")/wineserver" "$(command -v wineserver || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        WINESERVER=$candidate
        break
    fi
done

mkdir -p "$WORK_DIR"
# A prefix of our own in the build tree; no display, no menu entries, no Mono or Gecko prompts.
export WINEPREFIX=$WORK_DIR/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
stop_wineserver() {
    [ -n "$WINESERVER" ] && "$WINESERVER" -k >/dev/null 2>&1
}
trap stop_wineserver EXIT
# One server for all the Wine commands below, instead of a start and stop for each.
[ -n "$WINESERVER" ] && "$WINESERVER" -p

# The first start creates the prefix, which takes a while: it runs beside the compiler.
"$WINE" wineboot </dev/null >/dev/null &
BOOT_PID=$!

DRIVER=$WORK_DIR/ksg-shell-driver.exe
SHELL_DIR=$SOURCE_DIR/shell
"$CXX" -std=c++20 -static -municode -O1 -Wall -Wextra -Werror -I"$SHELL_DIR" \
    -I"$SOURCE_DIR/core/base" \
    "$SHELL_DIR/shellentries.cpp" "$SHELL_DIR/contextmenu.cpp" "$SHELL_DIR/winregistry.cpp" \
    "$SOURCE_DIR/tests/shell/wine/shelldriver.cpp" -ladvapi32 -lshell32 -luser32 -o "$DRIVER" || {
    echo "FAIL: cross compilation"
    # A prefix cut off half made would trouble the next run.
    wait "$BOOT_PID"
    exit 1
}
wait "$BOOT_PID" || {
    echo "FAIL: Wine prefix setup"
    exit 1
}

EXTS=(.mp4 .webm .avi .mkv .mp3 .wav .m4a)
KEY_BASE='HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations'
failures=0
declare -A KEYS VALUES

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the driver and keeps its report: the string values it saw written, those without exactly
# one terminating null in their byte count (the registry adds a missing one, so "reg" cannot
# tell), and the association change notifications that reached it.
driver() {
    local report status
    report=$("$WINE" "$DRIVER" "$@" </dev/null | tr -d '\r')
    status=$?
    WRITES=""
    UNTERMINATED=""
    NOTIFIED=""
    if [[ $report =~ ^writes\ ([0-9]+)\ unterminated\ ([0-9]+)\ notifications\ ([0-9]+)$ ]]; then
        WRITES=${BASH_REMATCH[1]}
        UNTERMINATED=${BASH_REMATCH[2]}
        NOTIFIED=${BASH_REMATCH[3]}
    else
        fail "$1: no report from the driver, got [$report]"
    fi
    return $status
}

expect_report() {
    local action=$1 writes=$2
    [ -z "$WRITES" ] && return
    [ "$WRITES" -eq "$writes" ] || fail "$action wrote $WRITES string values, expected $writes"
    [ "$UNTERMINATED" -eq 0 ] ||
        fail "$action: $UNTERMINATED string values sized without exactly one terminating null"
    [ "$NOTIFIED" -ge 1 ] || fail "$action sent no SHCNE_ASSOCCHANGED notification"
}

reg_cmd() {
    "$WINE" reg "$@" </dev/null 2>/dev/null | tr -d '\r'
}

# Reads every key below KEY_BASE, with its default value, in one "reg query /s".
load_keys() {
    local line key=""
    KEYS=()
    VALUES=()
    while IFS= read -r line; do
        if [[ $line == HKEY_* ]]; then
            key=$line
            KEYS[$key]=1
        elif [[ -n $key && $line =~ ^\ *\(Default\)\ +REG_SZ\ +(.*)$ ]]; then
            VALUES[$key]=${BASH_REMATCH[1]}
        fi
    done < <(reg_cmd query "$KEY_BASE" /s)
}

expect_value() {
    local key=$1 expected=$2
    if [ -z "${KEYS[$key]:-}" ]; then
        fail "missing key $key"
    elif [ "${VALUES[$key]-}" != "$expected" ]; then
        fail "$key holds [${VALUES[$key]-}], expected [$expected]"
    fi
}

expect_missing() {
    [ -n "${KEYS[$1]:-}" ] && fail "key still there: $1"
}

# What the entry's check reads back for exe: "yes" when complete.
expect_installed() {
    local exe=$1 expected=$2 got
    got=$("$WINE" "$DRIVER" installed "$exe" </dev/null | tr -d '\r')
    [ "$got" = "$expected" ] || fail "installed for [$exe]: [$got], expected [$expected]"
}

verb_key() { echo "$KEY_BASE\\$1\\shell\\KestravaSubGenerator"; }

expect_entries_for() {
    local exe=$1 ext
    load_keys
    for ext in "${EXTS[@]}"; do
        expect_value "$(verb_key "$ext")" "Kestrava Subtitles Generator"
        expect_value "$(verb_key "$ext")\\command" "\"$exe\" \"%1\""
    done
}

echo "Wine: $WINE, prefix: $WINEPREFIX"
driver remove || fail "remove on a fresh prefix"
expect_report "remove on a fresh prefix" 0

FIRST='C:\Program Files\Kestrava Subtitles\kestrava.exe'
MOVED='D:\Other Place\kestrava.exe'
expect_installed "$FIRST" no
driver add "$FIRST" || fail "add"
expect_report add $((2 * ${#EXTS[@]}))
expect_entries_for "$FIRST"
expect_installed "$FIRST" yes
# A second Add overwrites every command with the new place.
driver add "$MOVED" || fail "second add"
expect_report "second add" $((2 * ${#EXTS[@]}))
expect_entries_for "$MOVED"
expect_installed "$FIRST" no
expect_installed "$MOVED" yes
# One command changed by someone else: the entry is no longer whole.
reg_cmd add "$(verb_key .wav)\\command" /ve /d other /f >/dev/null || fail "reg add .wav command"
expect_installed "$MOVED" no
driver add "$MOVED" || fail "add over a changed command"
expect_report "add over a changed command" $((2 * ${#EXTS[@]}))
expect_installed "$MOVED" yes

# Another program's verb beside ours, and a foreign sub-key below our .mkv verb.
reg_cmd add "$KEY_BASE\\.mp4\\shell\\OtherVerb\\command" /ve /d other /f >/dev/null ||
    fail "reg add OtherVerb"
reg_cmd add "$(verb_key .mkv)\\extra" /f >/dev/null || fail "reg add extra"

driver remove || fail "remove"
expect_report remove 0
expect_installed "$MOVED" no
load_keys
for ext in "${EXTS[@]}"; do
    expect_missing "$(verb_key "$ext")\\command"
    [ "$ext" = .mkv ] || expect_missing "$(verb_key "$ext")"
done
# A verb key that still has a sub-key stays, with its value.
expect_value "$(verb_key .mkv)" "Kestrava Subtitles Generator"
expect_value "$KEY_BASE\\.mp4\\shell\\OtherVerb\\command" other
reg_cmd delete "$KEY_BASE\\.mp4\\shell\\OtherVerb" /f >/dev/null
reg_cmd delete "$(verb_key .mkv)" /f >/dev/null

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "PASS: Add and Remove under Wine"
