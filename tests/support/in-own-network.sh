#!/usr/bin/env bash
# Runs a command in a network namespace of its own when the system lets us
# make one. The program's single-instance marker is a name in the abstract
# socket namespace, and that namespace belongs to the network namespace: in
# a fresh one, the copies a test starts neither meet a copy that someone runs
# on the machine nor the copies of another test run, and leave theirs alone.
# Where no namespace can be made (a container without the privilege), the
# command runs as it is and shares the machine's marker.
#
#   in-own-network.sh COMMAND [ARG...]
set -euo pipefail

for how in "--net" "--user --map-current-user --net"; do
  # shellcheck disable=SC2086 # the options are meant to split
  if unshare $how true 2>/dev/null; then
    exec unshare $how "$@"
  fi
done
echo "in-own-network: no network namespace can be made here; sharing the machine's" >&2
exec "$@"
