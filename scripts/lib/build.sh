# shellcheck shell=bash
# Building what a script runs, with Ninja, optimised and with debug information. Source this file.
#
#   build_dir [DEFAULT]            the build folder: BUILD_DIR when set, else DEFAULT (build);
#                                  a relative name is taken under the checkout
#   configure_build DIR [ARG...]   (re)configures DIR; further cmake arguments may follow. A
#                                  folder configured before keeps its cached settings (compiler,
#                                  flags, launcher) unless ARG changes them
#   build_targets DIR [TARGET...]  configures DIR and builds the targets (everything without)

_BUILD_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

build_dir() {
  local dir=${BUILD_DIR:-${1:-build}}
  case $dir in
    /*) echo "$dir" ;;
    *) echo "$_BUILD_ROOT/$dir" ;;
  esac
}

configure_build() {
  local dir=$1
  shift
  cmake -S "$_BUILD_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build_targets() {
  local dir=$1
  shift
  configure_build "$dir"
  cmake --build "$dir" -j"$(nproc)" ${1:+--target "$@"}
}
