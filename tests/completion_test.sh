#!/usr/bin/env bash
# Tests the bash completion as bash-completion loads and runs it:
#   completion_test.sh BASH_COMPLETION COMPLETION_FILE
# BASH_COMPLETION is bash-completion's main script; COMPLETION_FILE is
# completions/d88cut, which bash-completion must find by the command's name.
# Each case is a command line, completed at its end, and the candidates it
# must give, in a directory of images, other files and directories (one
# with a space in its name). The words are split as bash splits them for a
# completion: at blanks, with "=" a word of its own.
set -u
bash_completion=$1
completion=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$scratch/user/completions" "$scratch/work/images" "$scratch/work/out dir"
cp "$completion" "$scratch/user/completions/d88cut"
touch "$scratch/work/a.d88" "$scratch/work/B.D88" "$scratch/work/-x.d88" "$scratch/work/notes.txt" \
      "$scratch/work/images/c.d88"
cd "$scratch/work" || exit 1

# shellcheck source=/dev/null
. "$bash_completion"
BASH_COMPLETION_USER_DIR=$scratch/user __load_completion d88cut || fail "bash-completion did not load it"
registration=$(complete -p d88cut 2>/dev/null)
function=${registration#complete -F }
function=${function%% *}
[[ $registration == "complete -F $function d88cut" ]] || fail "registered as: $registration"

# compopt acts only inside a completion that bash runs; here it records the
# options asked for.
options=
compopt() {
    [[ $1 == -o ]] && options+=" $2"
    return 0
}

# CASE LINE WANT [OPTION]: the candidates for LINE, sorted and joined by
# "|", are WANT, and the completion asks for OPTION (nospace) or not.
check() {
    local line=$1 want=$2 option=${3-} got
    local -a COMP_WORDS
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    options=
    "$function" d88cut "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    [[ $got == "$want" ]] || fail "'$line' gives '$got', not '$want'"
    if [[ -n $option && $options != *" $option"* ]]; then
        fail "'$line' does not ask for $option"
    elif [[ -z $option && $options == *nospace* ]]; then
        fail "'$line' asks for nospace"
    fi
}

images='-x.d88|B.D88|a.d88|images|out dir'
directories='images|out dir'
# Options
check 'd88cut -' '--directory=|--help|--json|--list|--version|-C|-h|-l'
check 'd88cut --d' '--directory=' nospace
check 'd88cut --v' '--version'
check 'd88cut -C images --l' '--list'
# The image: D88 images in either case and directories, or any file where
# none fits; after the image, nothing.
check 'd88cut ' "$images"
check 'd88cut images/' 'images/c.d88'
check 'd88cut no' 'notes.txt'
check 'd88cut -l a.d88 ' ''
check 'd88cut -- -' '-x.d88'
check 'd88cut -- a.d88 ' ''
# An option's directory, and what follows it
check 'd88cut -C ' "$directories"
check 'd88cut -lC ' "$directories"
check 'd88cut --directory=' "$directories"
check 'd88cut --dir=i' 'images'
check 'd88cut --dir ' "$directories"
check 'd88cut -C images ' "$images"
check 'd88cut -Cimages ' "$images"
check 'd88cut --directory=images ' "$images"
check 'd88cut -C images -- ' "$images"

[[ $failures -eq 0 ]] || exit 1
echo "completion: all cases pass"
