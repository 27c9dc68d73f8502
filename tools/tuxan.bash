# bash completion of tuxan: its commands, the options of the tool and of each
# command, and files or directories where an option takes one.
_tuxan()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="show check trace lint log help"
    local options="--ini --log-config --root --live --lib --json --strict --color --version --help"
    local logOptions="--tree --errors --pid --tid --call --since --until --slow --follow --summary --svg --help"

    case $prev in
    --ini | --log-config | --lib | --svg)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --root)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --color)
        COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
        return
        ;;
    --pid | --tid | --call | --since | --until | --slow)
        COMPREPLY=()
        return
        ;;
    esac

    # The command given so far, past the options and their values.
    local command= i word
    for ((i = 1; i < COMP_CWORD; ++i)); do
        word=${COMP_WORDS[i]}
        case $word in
        --ini | --log-config | --root | --lib | --color) ((++i)) ;;
        -*) ;;
        *)
            command=$word
            break
            ;;
        esac
    done

    case $command in
    "")
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        ;;
    help)
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        ;;
    lint)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--strict --json --color --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    log)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$logOptions" -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    *)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        ;;
    esac
}
complete -F _tuxan tuxan tuxan.exe
