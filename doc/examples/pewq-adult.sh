#!/bin/sh
# /bbs/doors/pewquest-adult/pewq-adult.sh NODE DROP [SOCKET] [/SWITCH...]
#   The BBS runs this for each caller.
#   NODE     the node number
#   DROP     the folder the BBS wrote the drop file in, or the drop file
#   SOCKET   the caller's socket handle, with LINK SOCKET (a number)
#   /SWITCH  passed on to the door, e.g. /CUTF8
PATH=/usr/local/bin:/usr/bin:/bin   # a CMake install, or the package
game=/bbs/doors/pewquest-adult
door=pewquest-adult
if [ $# -lt 2 ]; then
  echo "usage: $0 NODE DROP [SOCKET] [/SWITCH...]" >&2
  exit 64
fi
node=$1 drop=$2
shift 2
[ -f "$drop" ] && drop=$(dirname "$drop")
case $drop in /*) ;; *) drop=$PWD/$drop ;; esac   # the BBS's folder, not the game's
case $1 in
  [0-9]*) handle=/H$1; shift; set -- "$handle" "$@" ;;
esac
cd "$game" || exit 1
exec "$door" /N"$node" /P"$drop" "$@"
