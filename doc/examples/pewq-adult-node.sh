#!/bin/sh
# /bbs/doors/pewquest-adult/pewq-adult-node.sh NAME [/SWITCH...]
#   One caller without a BBS: an SSH forced command, socat, inetd or a
#   systemd socket. Takes the first free node, writes its DOOR32.SYS naming
#   the caller NAME and starts the door on standard input and output
#   (LINK STDIO in pewq.cfg). NAME comes from the sysop's configuration,
#   never from the caller.
PATH=/usr/local/bin:/usr/bin:/bin   # a CMake install, or the package
game=/bbs/doors/pewquest-adult
door=pewquest-adult
nodes="1 2 3 4 5 6 7 8"
minutes=60                          # the visit's limit (MAXTIME caps it)
if [ $# -lt 1 ] || [ -z "$1" ]; then
  echo "usage: $0 NAME [/SWITCH...]" >&2
  exit 64
fi
name=$1
shift
cd "$game" || exit 1
for node in $nodes; do
  mkdir -p "nodes/$node" || exit 1
  # The lock is held until the door ends: its descriptor goes with exec.
  exec 9>"nodes/$node/lock"
  if flock -n 9; then
    printf '%s\r\n' 0 -1 38400 PewQuest 1 "$name" "$name" 10 "$minutes" 1 "$node" \
      >"nodes/$node/DOOR32.SYS"
    exec "$door" /N"$node" /P"nodes/$node" "$@"
  fi
done
echo "Every node of the game is busy; try again later." >&2
exit 75
