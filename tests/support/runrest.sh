#!/bin/sh
# Runs every test function of a suite's program except those that other
# CTest tests of the same program run side by side, so that a function (or a
# row of a function split by rows) added later runs here without being named
# anywhere. A name is a function, or a row as "function:row".
# Usage: runrest.sh PROGRAM NAME...
set -u
set -f
program=$1
shift
if [ $# -eq 0 ]; then
    echo "runrest.sh: no name given for the other tests of $program" >&2
    exit 2
fi
named=$(printf '%s\n' "$@")
isNamed() {
    printf '%s\n' "$named" | grep -qxF -e "$1"
}
if ! functions=$("$program" -functions); then
    echo "runrest.sh: $program -functions failed" >&2
    exit 2
fi
tags=
if printf '%s\n' "$named" | grep -q ':'; then
    if ! tags=$("$program" -datatags); then
        echo "runrest.sh: $program -datatags failed" >&2
        exit 2
    fi
fi
set --
while IFS= read -r line; do
    f=${line%"()"}
    [ "$f" = "$line" ] && continue
    isNamed "$f" && continue
    if ! printf '%s\n' "$named" | grep -q -e "^$f:"; then
        set -- "$@" "$f"
        continue
    fi
    # Split by rows: the rows no other test names. A row is listed as
    # "Class function row".
    while IFS= read -r tagLine; do
        rest=${tagLine#* }
        case "$rest" in
            "$f "*) row=${rest#"$f "} ;;
            *) continue ;;
        esac
        isNamed "$f:$row" || set -- "$@" "$f:$row"
    done <<TAGS
$tags
TAGS
done <<FUNCTIONS
$functions
FUNCTIONS
if [ $# -eq 0 ]; then
    echo "runrest.sh: every function of $program runs in another test; none is left here" >&2
    exit 2
fi
echo "runrest.sh: $program $*"
exec "$program" "$@"
