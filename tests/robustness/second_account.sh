#!/bin/sh
# The library and the tool run by a second account, not root (nobody), on
# either build (under Wine with a prefix of that account's own):
#  - a trace file that the account may append to but not read (mode 0622,
#    another user's): its lines go into it, none to standard error, and it
#    is rotated all the same (the lock and the size need no read access);
#  - the tool's private folders: `--version`, `show --ini` and `check --root`
#    work, and leave no folder behind in the account's temporary folder.
# Needs root to become the second account; skipped (77) otherwise.
#
#   second_account.sh native|wine <tuxan_host> <TUXANW64 library> <tuxan>
set -eu
kind=$1 host=$2 library=$3 tool=$4
if [ "$(id -u)" != 0 ]; then
    echo "not run as root: cannot become a second account"
    exit 77
fi
account=65534
group=$(id -g "$account" 2>/dev/null || echo 65534)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tuxan-account-XXXXXX")
cleanup() {
    if [ "$kind" = wine ]; then
        as_account wineserver -k 2>/dev/null || true
        as_account wineserver -w 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# Private to the second account, as its own folder would be.
chown "$account:$group" "$scratch"
chmod 700 "$scratch"
as_account() {
    setpriv --reuid="$account" --regid="$group" --clear-groups \
        env HOME="$scratch" TMPDIR="$scratch/tmp" WINEPREFIX="$scratch/prefix" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree=;mshtml=" "$@"
}
failures=0
fail() {
    printf 'FAILED: %s\n' "$*"
    failures=$((failures + 1))
}

# The programs, where the account can reach them.
mkdir "$scratch/bin"
cp "$host" "$library" "$tool" "$(dirname "$0")/tree.sh" "$scratch/bin/"
host="$scratch/bin/$(basename "$host")" library="$scratch/bin/$(basename "$library")"
tool="$scratch/bin/$(basename "$tool")"
chmod -R a+rX "$scratch/bin"
as_account mkdir "$scratch/tmp"
if [ "$kind" = wine ]; then
    as_account wineboot --init > /dev/null 2>&1 || true
    as_account wineserver -w 2>/dev/null || true # the registry is saved when it ends
    [ -f "$scratch/prefix/system.reg" ] || { echo "no Wine prefix for the second account"; exit 1; }
fi
# Runs a program of the build as the account, with ALLUSERSPROFILE and
# USERPROFILE in the tree (under Wine set through cmd, since Wine sets the
# profile variables of a program started from Unix).
run() {
    program=$1
    shift
    if [ "$kind" = native ]; then
        as_account env SD_ERROR=1 ALLUSERSPROFILE="$all" USERPROFILE="$user" "$program" "$@"
        return
    fi
    line="set SD_ERROR=1&&set ALLUSERSPROFILE=$(windows "$all")&&set USERPROFILE=$(windows "$user")&&$(windows "$program")"
    for argument in "$@"; do
        case $argument in /*) argument=$(windows "$argument") ;; esac
        line="$line $argument"
    done
    as_account wine cmd /c "$line"
}

# The tree, the account's own: its folders, so that it may rotate in the
# trace folder, and brelo.ini and log4crc.xml, which the library trusts as
# its user's (Wine shows root's files as another's, not an administrator's).
. "$scratch/bin/tree.sh"
as_account sh -c ". '$scratch/bin/tree.sh' && lay_tree '$scratch' && configure_trace debug 9 3000"
tree_paths "$scratch"

# A trace file of root's that the account may append to but not read.
: > "$trace/tuxan.log"
chmod 622 "$trace/tuxan.log"
calls=10
set --
i=0
while [ "$i" -lt "$calls" ]; do set -- "$@" LitNombreResources; i=$((i + 1)); done
if ! run "$host" "$library" "$@" > "$scratch/out" 2> "$scratch/err"; then
    fail "the host failed: $(head -c 400 "$scratch/err")"
fi
answers=$(grep -c 'LitNombreResources code=0x0000 count=2' "$scratch/out" || true)
[ "$answers" = "$calls" ] || fail "the host answered $answers calls of $calls"
if grep -q 'TUXAN' "$scratch/err"; then
    fail "trace lines went to standard error: $(grep -c TUXAN "$scratch/err") of them"
fi
[ -f "$trace/tuxan1.bak" ] || fail "the unreadable trace file was never rotated: $(head -c 600 "$scratch/err")"
entries=$(cat "$trace"/tuxan*.log "$trace"/tuxan*.bak 2>/dev/null | grep -c '\[LitNombreResources\] => IN' || true)
[ "$entries" = "$calls" ] || fail "$entries calls of $calls in the trace files"
echo "0622 trace file written by the second account: $entries calls traced, $(ls "$trace" | grep -c bak) backups"

# The tool's private folders.
temporary="$scratch/tmp"
[ "$kind" = native ] || temporary="$scratch/prefix/drive_c/users"
for command in "--version" "--ini $all/lumentarvio/brelo/brelo.ini show" "--root $all check"; do
    # shellcheck disable=SC2086 # the words of the command
    if ! run "$tool" --lib "$library" $command > "$scratch/out" 2> "$scratch/err"; then
        fail "tuxan $command: $(head -c 300 "$scratch/err")"
    fi
done
left=$(find "$temporary" -name 'tuxan-*' 2>/dev/null | wc -l)
[ "$left" = 0 ] || fail "$left tuxan-* folders left in the temporary folder"
echo "the tool as the second account: --version, show --ini, check --root; $left folders left"
[ "$failures" = 0 ]
