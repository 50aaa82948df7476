#!/bin/sh
# sfx16.bin: the portable self-extractor, for machines of any architecture. The engine writes it in
# front of an archive, followed by the configuration block (title, messages, default folder); run, it
# shows the texts of the block and extracts the archive at its end with the system's unzip, which reads
# the file as a ZIP archive with bytes in front (the engine shifted the archive's offsets for them).
#
#   ./archive [-d FOLDER] [-y]   extract (asks for the folder; unzip asks before replacing a file)
#   ./archive -l                 list the entries
#   ./archive -t                 test the entries
#
# Exit status: 0 every entry extracted (or tested), 1 some entries were left out (links, files that
# were not replaced, warnings of unzip), 2 a failure (no unzip, damaged archive, unzip failed), 3 a
# wrong command line.
#
# The block follows this script at once: the script's own length is its offset. Its layout:
# "TWSFXCFG", u32 record count, records (u8 kind, u8 index, u32 length, UTF-8 text), then the trailer
# u64 offset of the block and "TWSFXEND"; numbers little-endian. Only POSIX tools read it (sed, wc,
# od, dd, tr); when one of them is missing the texts are left out. The script ends in an explicit
# exit followed by its end marker, so that the shell never reads the bytes after it.

prog=${0##*/}

usage() {
    cat <<EOF
usage: $prog [-d FOLDER] [-y]   extract the files
       $prog -l                 list the files
       $prog -t                 test the files
  -d FOLDER  extract into FOLDER without asking for it (it is made when missing)
  -y         replace existing files without asking
Without -y and without a terminal, existing files are not replaced.
Exit status: 0 done, 1 some files were left out, 2 an error, 3 a wrong command line.
EOF
}

say_error() {
    printf '%s: %s\n' "$prog" "$*" >&2
}

# The unsigned little-endian number of $2 bytes at offset $1 of the file, in $num; 1 when the file is
# shorter.
read_number() {
    # shellcheck disable=SC2046 # the bytes are words
    set -- "$2" $(od -A n -t u1 -j "$1" -N "$2" "$self" 2>/dev/null)
    [ $# -eq $(($1 + 1)) ] || return 1
    shift
    num=0
    scale=1
    while [ $# -gt 0 ]; do
        num=$((num + $1 * scale))
        shift
        [ $# -gt 0 ] && scale=$((scale * 256))
    done
    return 0
}

# $2 bytes at offset $1, without control characters other than tabs and line breaks.
read_text() {
    [ "$2" -gt 0 ] || return 0
    dd if="$self" bs=1 skip="$1" count="$2" 2>/dev/null | LC_ALL=C tr -d '\000-\010\013-\037\177'
}

# The texts of the configuration block into title, intro, success and stored_folder; 1 when there
# is no whole block.
read_block() {
    for tool in sed wc od dd tr; do
        command -v "$tool" >/dev/null 2>&1 || return 1
    done
    base=$(sed '/^#__TWSFX_END_OF_SCRIPT__$/q' "$self" | wc -c | tr -d ' ')
    [ -n "$base" ] || return 1
    [ "$(read_text "$base" 8)" = TWSFXCFG ] || return 1
    read_number $((base + 8)) 4 || return 1
    count=$num
    [ "$count" -le 256 ] || return 1
    at=$((base + 12))
    b_title='' b_intro='' b_success='' b_folder=''
    i=0
    while [ "$i" -lt "$count" ]; do
        read_number "$at" 1 || return 1
        kind=$num
        read_number $((at + 1)) 1 || return 1
        index=$num
        read_number $((at + 2)) 4 || return 1
        len=$num
        [ "$len" -le 1048576 ] || return 1
        case $kind.$index in
        1.0) b_success=$(read_text $((at + 6)) "$len") ;;
        1.3) b_intro=$(read_text $((at + 6)) "$len") ;;
        2.1) b_title=$(read_text $((at + 6)) "$len") ;;
        3.*) b_folder=$(read_text $((at + 6)) "$len") ;;
        esac
        at=$((at + 6 + len))
        i=$((i + 1))
    done
    # The trailer names the block's offset: a block of ours, read whole.
    read_number "$at" 8 || return 1
    [ "$num" -eq "$base" ] || return 1
    [ "$(read_text $((at + 8)) 8)" = TWSFXEND ] || return 1
    title=$b_title intro=$b_intro success=$b_success stored_folder=$b_folder
    return 0
}

expand_home() {
    # shellcheck disable=SC2088 # a "~" as the user typed it
    case $1 in
    "~") printf '%s' "$HOME" ;;
    "~/"*) printf '%s/%s' "$HOME" "${1#"~/"}" ;;
    *) printf '%s' "$1" ;;
    esac
}

# The folder the block offers. One written the DOS way ("C:\CUSTOM") names a folder below the
# current one ("CUSTOM"): this system has no drives. Empty or missing: the current folder.
default_folder() {
    f=$1
    dos=0
    case $f in
    [A-Za-z]:*)
        f=${f#??}
        dos=1
        ;;
    esac
    case $f in
    *\\*) dos=1 ;;
    esac
    if [ "$dos" = 1 ]; then
        f=$(printf '%s' "$f" | tr '\134' '/') # backslashes
        while :; do
            case $f in
            /*) f=${f#/} ;;
            *) break ;;
            esac
        done
    else
        f=$(expand_home "$f")
    fi
    [ -n "$f" ] || f=.
    printf '%s' "$f"
}

# Names of entries, one a line, from zipinfo's lines (permissions, version, system, size, type,
# method, date.time, name): with "link" the symbolic links, with "encrypted" the encrypted entries
# (their type is in capitals).
names_of() {
    case $1 in
    link) pattern='s/^l[^ ]*\( \{1,\}[^ ]\{1,\}\)\{6\} //p' ;;
    encrypted) pattern='s/^[^ ]\{1,\}\( \{1,\}[^ ]\{1,\}\)\{3\} \{1,\}[TB][^ ]* \{1,\}[^ ]\{1,\} \{1,\}[^ ]\{1,\} //p' ;;
    esac
    unzip -Z -T "$self" 2>/dev/null | sed -n "$pattern"
}

# unzip's -x patterns for the names in $1 (one a line): each name stands for itself.
set_exclusions() {
    [ -n "$1" ] || return 0
    set -- "$1" -x
    for name in $1; do
        set -- "$@" "$(printf '%s' "$name" | sed 's/[][*?\\]/\\&/g')"
    done
    shift
    exclusions=$*
}

extract() {
    title='' intro='' success='' stored_folder=''
    read_block || :
    [ -n "$title" ] && printf '%s\n\n' "$title"
    [ -n "$intro" ] && printf '%s\n\n' "$intro"
    interactive=0
    [ -t 0 ] && interactive=1
    if [ -n "$folder_given" ]; then
        folder=$(expand_home "$folder_given")
    else
        folder=$(default_folder "$stored_folder")
        if [ "$interactive" = 1 ]; then
            printf 'Extract into folder [%s]: ' "$folder"
            if ! IFS= read -r answer; then
                printf '\nStopped: nothing was extracted.\n'
                return 1
            fi
            [ -n "$answer" ] && folder=$(expand_home "$answer")
        fi
    fi

    # Names are split at line breaks only from here on, and never taken for patterns of the shell.
    old_ifs=$IFS
    IFS='
'
    set -f
    left_out=0
    # Encrypted entries: unzip asks for their password on a terminal; without one they are left out.
    encrypted=$(names_of encrypted)
    # The whole archive is tested first (but for what needs a password): unzip would leave a file
    # whose data is damaged.
    exclusions=''
    set_exclusions "$encrypted"
    # shellcheck disable=SC2086 # one pattern a line
    out=$(unzip -tq -P '' "$self" $exclusions 2>&1)
    status=$?
    if [ "$status" != 0 ] && [ "$status" != 11 ]; then
        printf '%s\n' "$out" >&2
        say_error "the archive is damaged; nothing was extracted"
        return 2
    fi
    if ! mkdir -p -- "$folder"; then
        say_error "cannot make the folder $folder; nothing was extracted"
        return 2
    fi
    if [ "$yes" = 1 ]; then
        replace=-o
    elif [ "$interactive" = 1 ]; then
        replace=''
    else
        replace=-n
    fi
    # Entries left out, one name a line: symbolic links (unzip would make them; this self-extractor
    # makes none), names whose path leads through a link already in the folder (unzip would follow
    # it out of the folder), and without a terminal the encrypted ones.
    excluded=$(names_of link)
    for name in $excluded; do
        say_error "$name: skipped: a symbolic link (this self-extractor makes no links)"
        left_out=1
    done
    if [ "$interactive" = 0 ]; then
        for name in $encrypted; do
            say_error "$name: skipped: it is encrypted (run this program on a terminal to give its password)"
            excluded=$excluded$IFS$name
            left_out=1
        done
    fi
    for name in $(unzip -Z1 "$self" 2>/dev/null); do
        rest=$name
        path=$folder
        through_link=0
        while :; do
            case $rest in
            */*) ;;
            *) break ;;
            esac
            path=$path/${rest%%/*}
            rest=${rest#*/}
            if [ -L "$path" ]; then
                say_error "$name: skipped: a part of its path in the folder is a link"
                excluded=$excluded$IFS$name
                left_out=1
                through_link=1
                break
            fi
        done
        # unzip -n keeps existing files without a word: say which.
        if [ "$replace" = -n ] && [ "$through_link" = 0 ] && [ -n "$rest" ] &&
            { [ -e "$folder/$name" ] || [ -L "$folder/$name" ]; }; then
            say_error "$name: not replaced: a file of that name exists (give -y to replace existing files)"
            left_out=1
        fi
    done
    exclusions=''
    set_exclusions "$excluded"
    set -- $replace
    # Without a terminal unzip never asks for a password (it would open the terminal itself).
    [ "$interactive" = 0 ] && set -- "$@" -P ''
    # shellcheck disable=SC2086 # one pattern a line
    set -- "$@" "$self" -d "$folder" $exclusions
    set +f
    IFS=$old_ifs

    printf 'Extracting into %s\n' "$folder"
    unzip "$@"
    status=$?
    case $status in
    0) ;;
    1 | 11)
        say_error "unzip reported warnings (see above)"
        return 1
        ;;
    *)
        say_error "unzip failed (status $status); the files may be incomplete"
        return 2
        ;;
    esac
    if [ "$left_out" = 1 ]; then
        say_error "some entries were not extracted"
        return 1
    fi
    [ -n "$success" ] && printf '%s\n' "$success"
    return 0
}

main() {
    folder_given=
    yes=0
    mode=extract
    while [ $# -gt 0 ]; do
        case $1 in
        -d)
            if [ $# -lt 2 ] || [ -z "$2" ]; then
                say_error "-d: needs a folder"
                usage >&2
                return 3
            fi
            folder_given=$2
            shift 2
            ;;
        -y)
            yes=1
            shift
            ;;
        -l | -t)
            [ "$mode" = extract ] || {
                say_error "-l and -t go alone"
                return 3
            }
            mode=$1
            shift
            ;;
        -h | --help)
            usage
            return 0
            ;;
        *)
            say_error "$1: unknown option"
            usage >&2
            return 3
            ;;
        esac
    done
    if [ "$mode" != extract ] && { [ -n "$folder_given" ] || [ "$yes" = 1 ]; }; then
        say_error "-l and -t go alone"
        return 3
    fi

    self=$0
    case $self in
    */*) ;;
    *) self=$(command -v -- "$0" 2>/dev/null) || self= ;;
    esac
    if [ -z "$self" ] || [ ! -r "$self" ]; then
        say_error "cannot find its own file"
        return 2
    fi
    case $self in
    /* | ./* | ../*) ;;
    *) self=./$self ;;
    esac
    if ! command -v unzip >/dev/null 2>&1; then
        say_error "this self-extractor needs the unzip program, which is not installed here" \
            "(on Debian or Ubuntu: apt-get install unzip). The file is a ZIP archive too: any ZIP tool opens it."
        return 2
    fi

    case $mode in
    -l) unzip -l "$self" || return 2 ;;
    -t) unzip -t "$self" || return 2 ;;
    *) extract ;;
    esac
}

main "$@"
exit $?
#__TWSFX_END_OF_SCRIPT__
