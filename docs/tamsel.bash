# bash completion for tamsel                                 -*- shell-script -*-
#
# The command line of tamsel in a few tables; docs/surface_test.py checks
# them against `tamsel --help`, so that a new subcommand or option shows
# here as a failing test until it is added.

# Subcommands, and the options of each ("tamsel" is tamsel without one).
# Declared global: bash-completion sources this file inside a function.
_tamsel_commands="check macros get expand fill lsp fmt"
declare -gA _tamsel_options=(
    [tamsel]="--json --trace --fill --system --lf --color --max-memory --help --version"
    [check]="--json --format -W --system --lf --color --max-memory --help"
    [macros]="--json --system --lf --color --max-memory --help"
    [get]="--trace --fill --system --lf --color --max-memory --help"
    [expand]="--script --system --lf --escaped --trace --color --max-memory --help"
    [fill]="--escaped --color --max-memory --help"
    [lsp]="--system --lf --stdio --max-message --color --max-memory --help"
    [fmt]="--check --diff -w --align --system --lf --color --max-memory --help"
)
# Options that take a value, and what the value is: file, kind=value, word,
# keyword, or choice: followed by the words it may be.  A leading "=" marks
# a value that is given only behind "=" (--color alone means always).
declare -gA _tamsel_values=(
    [--fill]=kind=value [--system]=word [--script]=file [--color]="=choice:auto always never" [--max-memory]=word [--max-message]=word
    [--format]="=choice:text json sarif" [-W]=word [--align]="=choice:none"
)
# What the positional arguments of each subcommand are, in order; "..." marks
# the last as repeated.
declare -gA _tamsel_arguments=(
    [tamsel]="file" [check]="file..." [macros]="file" [get]="keyword file"
    [expand]="word" [fill]="word kind=value..." [lsp]="" [fmt]="file..."
)
# The fifteen device keywords, for subcommands that take a KEYWORD.
_tamsel_keywords="firstinit devok deverror initdev initansw profinfo profinfoansw profw profr
    settimeout setinchan setinprior messigon messigoff setnr"
_tamsel_kinds="nn= b= p="

# _tamsel_complete_value WHAT CURRENT: fills COMPREPLY for a value of kind WHAT.
_tamsel_complete_value() {
    local IFS=$'\n'  # file names may hold blanks
    case $1 in
        file) COMPREPLY=($(compgen -f -- "$2")) ;;
        kind=value) [[ $2 == *=* ]] || COMPREPLY=($(IFS=$' \t\n' compgen -W "$_tamsel_kinds" -- "$2")) ;;
        keyword) COMPREPLY=($(IFS=$' \t\n' compgen -W "$_tamsel_keywords" -- "$2")) ;;
        choice:*) COMPREPLY=($(IFS=$' \t\n' compgen -W "${1#choice:}" -- "$2")) ;;
        *) COMPREPLY=() ;;
    esac
    [[ $1 == kind=value && ${#COMPREPLY[@]} -gt 0 ]] && compopt -o nospace 2>/dev/null
    [[ $1 == file ]] && compopt -o filenames 2>/dev/null
    return 0
}

_tamsel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The subcommand, if the first word is one; options come after it.
    local command=tamsel first=1
    if ((COMP_CWORD > 1)) && [[ " $_tamsel_commands " == *" ${COMP_WORDS[1]} "* ]]; then
        command=${COMP_WORDS[1]}
        first=2
    fi

    # The value of an option, given as the next word or behind "=" (which
    # bash makes a word of its own).
    local option=$prev value=$cur joined="" equals=""
    if [[ $cur == = ]]; then
        value="" equals=1
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]} equals=1
    elif [[ $cur == --*=* ]]; then
        # One word where "=" breaks no words: the replies keep "--option=".
        option=${cur%%=*} value=${cur#*=} joined=${cur%%=*}= equals=1
    fi
    local choices=${_tamsel_values[$option]-}
    if [[ -n $choices && $option == -* && ( -n $equals || $choices != =* ) ]]; then
        _tamsel_complete_value "${choices#=}" "$value"
        [[ -n $joined ]] && COMPREPLY=("${COMPREPLY[@]/#/$joined}")
        return 0
    fi

    if [[ $cur == -* ]]; then
        local IFS=$' \t\n'
        COMPREPLY=($(compgen -W "${_tamsel_options[$command]}" -- "$cur"))
        return 0
    fi

    # Count the positional arguments in front of this one.
    local i n=0 word
    for ((i = first; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = ]]; then
            ((i++))  # "--option = value": the value follows
        elif [[ -n ${_tamsel_values[$word]-} && ${_tamsel_values[$word]} != =* && ${COMP_WORDS[i + 1]-} != = ]]; then
            ((i++))
        elif [[ $word != -* || $word == - ]]; then
            ((n++))
        fi
    done

    if ((COMP_CWORD == 1)); then
        # The first word: a subcommand or a script.
        local IFS=$'\n'
        COMPREPLY=($(IFS=$' \t\n' compgen -W "$_tamsel_commands" -- "$cur") $(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return 0
    fi
    local -a kinds=(${_tamsel_arguments[$command]})
    local what=""
    if ((n < ${#kinds[@]})); then
        what=${kinds[n]}
    elif [[ ${kinds[-1]} == *... ]]; then
        what=${kinds[-1]}
    fi
    _tamsel_complete_value "${what%...}" "$cur"
}

complete -F _tamsel tamsel
