#!/usr/bin/env bash
# The manual page and the bash completion that the build wrote, as their
# programs read them, against what the tool's own --help says:
#   manual      man renders the page without a warning; it has its sections,
#               describes every command and names every option of every
#               command's help
#   completion  bash loads the script; after each command it offers exactly
#               the options of that command's help; it completes the commands,
#               the values of --color (also as --color=) and the library's
#               exports after --call
# Usage: shell_test.sh manual|completion FILE EXPORTS_LIST [TUXAN]
# Without TUXAN (a build whose tool cannot run here) the checks against the
# tool's help are skipped.
set -euo pipefail
check=$1
file=$2
exports_list=$3
tuxan=${4:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# awk reads to the end: the tool is not cut off by a closed pipe.
commands() {
    if [ -n "$tuxan" ]; then
        "$tuxan" --help | awk '/^Subcommands:/ { found = 1; next } NF == 0 { found = 0 } found { print $1 }'
    else
        echo show check trace lint log help
    fi
}

# The options a command's help names (the tool's own without a command): the
# parser's list and the footer's options shared with other commands, one a line.
help_options() {
    "$tuxan" "$@" --help | awk '
        /^Options/ { found = 1; next }
        NF == 0 { found = 0 }
        found && $1 ~ /^-/ { n = split($1, names, ","); for (i = 1; i <= n; ++i) print names[i] }' | sort -u
}

case $check in
manual)
    warnings=$(mktemp)
    trap 'rm -f "$warnings"' EXIT
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=all -l -P cat "$file" 2>"$warnings")
    [ ! -s "$warnings" ] || fail "man warns: $(cat "$warnings")"
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "LOG OPTIONS" "EXIT STATUS" ENVIRONMENT EXAMPLES; do
        grep -q "^$section" <<<"$text" || fail "no section $section"
    done
    listed=$(commands)
    [ -n "$listed" ] || fail "no commands listed"
    for command in $listed; do
        grep -qE "^       $command( |\$)" <<<"$text" || fail "the manual page does not describe $command"
    done
    [ -n "$tuxan" ] || exit 0
    # Every example of every command's help, as the help writes it.
    examples=$(sed -n '/^EXAMPLES/,/^SEE ALSO/p' <<<"$text" | sed 's/^ *//')
    for command in $listed; do
        while IFS= read -r example; do
            grep -qxF -- "$example" <<<"$examples" || fail "the manual page lacks the example: $example"
        done < <("$tuxan" "$command" --help | awk '/^Examples?:/ { found = 1; next } found && NF { sub(/^ +/, ""); print }')
    done
    # Each option heads a paragraph of its own: "       --ini FILE", "       -n N   Only...".
    headings=$(awk '/^       -/ { sub(/,$/, "", $1); sub(/=.*/, "", $1); print $1; if ($2 ~ /^-/) { sub(/=.*/, "", $2); print $2 } }' <<<"$text")
    for command in "" $listed; do
        for option in $(help_options $command); do
            grep -qx -- "$option" <<<"$headings" || fail "the manual page does not describe $option of '$command'"
        done
    done
    ;;
completion)
    complete_words() { # the completions of the words given, the last one being completed
        bash --norc --noprofile -c '
            source "$1"; shift
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            _tuxan
            [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' _ "$file" "$@"
    }
    expect() { # expect WANTED WORDS...: the completions, space-separated
        local wanted=$1 got
        shift
        got=$(complete_words "$@" | tr '\n' ' ')
        [ "$got" = "$wanted" ] || fail "$*: '$got', not '$wanted'"
    }
    grep -q "_tuxan" <<<"$(bash --norc --noprofile -c 'source "$1" && complete -p tuxan' _ "$file")" ||
        fail "bash does not complete tuxan after loading $file"
    expect "check " tuxan ch
    expect "lint log " tuxan --json l
    expect "auto always " tuxan --color a
    expect "auto always " tuxan lint --color = a
    expect "--color=auto --color=always " tuxan lint --color=a
    expect "never " tuxan check --color=n x --color n
    expect "" tuxan log -n ""
    expect "" tuxan show --st
    expect "--strict " tuxan check --st
    expect "trace " tuxan --ini x --log-config y tr
    expect "LitTableResources LitTableProtocoles " tuxan log --call LitT
    grep -qx trace <<<"$(complete_words tuxan help "")" || fail "help TAB"
    # Every export of the library's list after --call, in its order.
    exports=$(grep -v '^#' "$exports_list" | tr '\n' ' ')
    expect "$exports" tuxan log --since 1h --call ""
    listed=$(commands)
    [ -n "$listed" ] || fail "no commands listed"
    first=$(complete_words tuxan "")
    for command in $listed; do
        grep -qx "$command" <<<"$first" || fail "no completion of the command $command"
    done
    [ -n "$tuxan" ] || exit 0
    # After each command, the options of its help and no other.
    for command in "" $listed; do
        offered=$(complete_words tuxan $command - | sort -u)
        wanted=$(help_options $command)
        [ "$offered" = "$wanted" ] ||
            fail "after '$command' the completion offers: $(echo $offered), its help names: $(echo $wanted)"
    done
    ;;
*)
    fail "unknown check $check"
    ;;
esac
