# shellcheck shell=bash
# The entry scripts' toolkit: building, a private venue (database and sound server) and display
# on loopback, rooms' program folders and players, and one EXIT trap that stops all of it in
# reverse order (at_exit). Source this file first; the files it names tell more.
_TOOLKIT=$(dirname "${BASH_SOURCE[0]}")
. "$_TOOLKIT/processes.sh"
. "$_TOOLKIT/build.sh"
. "$_TOOLKIT/private-venue.sh"
. "$_TOOLKIT/private-display.sh"
. "$_TOOLKIT/demo-pictures.sh"
. "$_TOOLKIT/demo-songs.sh"
. "$_TOOLKIT/demo-room.sh"
. "$_TOOLKIT/room-process.sh"
