#!/usr/bin/env bash
# The manual page and the bash completion as their programs read them:
#   manual      man renders tuxan.1 without a warning, and it names every
#               command that tuxan --help lists
#   completion  bash loads tuxan.bash, completes the commands, the options of
#               a command and the values of --color, and knows every command
# Usage: shell_test.sh manual|completion SOURCE_DIR [TUXAN]
set -euo pipefail
check=$1
source_dir=$2
tuxan=${3:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The commands of the tool's own help, when the tool can run here.
commands() {
    if [ -n "$tuxan" ]; then
        # awk reads to the end: the tool is not cut off by a closed pipe.
        "$tuxan" --help | awk '/^Subcommands:/ { found = 1; next } NF == 0 { found = 0 } found { print $1 }'
    else
        echo show check trace lint log help
    fi
}

case $check in
manual)
    page=$source_dir/tools/tuxan.1
    warnings=$(mktemp)
    trap 'rm -f "$warnings"' EXIT
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=all -l -P cat "$page" 2>"$warnings")
    [ ! -s "$warnings" ] || fail "man warns: $(cat "$warnings")"
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
        grep -q "^$section" <<<"$text" || fail "no section $section"
    done
    listed=$(commands)
    [ -n "$listed" ] || fail "no commands listed"
    for command in $listed; do
        grep -qE "^       $command( |\$)" <<<"$text" || fail "the manual page does not describe $command"
    done
    ;;
completion)
    script=$source_dir/tools/tuxan.bash
    complete_words() { # the completions of the words given, the last one being completed
        bash --norc --noprofile -c '
            source "$1"; shift
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            _tuxan
            printf "%s\n" "${COMPREPLY[@]}"' _ "$script" "$@"
    }
    grep -q "_tuxan" <<<"$(bash --norc --noprofile -c 'source "$1" && complete -p tuxan' _ "$script")" ||
        fail "bash does not complete tuxan after loading $script"
    [ "$(complete_words tuxan ch)" = check ] || fail "tuxan ch: $(complete_words tuxan ch)"
    [ "$(complete_words tuxan --json l | tr '\n' ' ')" = "lint log " ] || fail "tuxan --json l"
    [ "$(complete_words tuxan --color a | tr '\n' ' ')" = "auto always " ] || fail "--color a"
    # (No "producer | grep -q": grep's early exit would fail the pipeline.)
    grep -qx -- --summary <<<"$(complete_words tuxan log --s)" || fail "log --s"
    grep -qx trace <<<"$(complete_words tuxan help "")" || fail "help TAB"
    listed=$(commands)
    [ -n "$listed" ] || fail "no commands listed"
    first=$(complete_words tuxan "")
    for command in $listed; do
        grep -qx "$command" <<<"$first" || fail "no completion of the command $command"
    done
    ;;
*)
    fail "unknown check $check"
    ;;
esac
