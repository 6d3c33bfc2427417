#!/usr/bin/env bash
# Compiler launcher for the clang build: runs the compiler with the source folder named
# through the link source-link in the build folder, where every compiler runs, and with
# the build folder's own paths relative to it, instead of by their absolute paths.
#
#   same-paths.sh SOURCE_DIR BUILD_DIR COMPILER ARGS...
#
# clang records its whole command line in each object's CodeView build record (LF_BUILDINFO),
# which lld copies into the PDB; clang 14 has no switch to leave it out, and prefix maps do
# not apply to it. Through the link the command line is the same wherever the source and the
# build folders are, so two builds of one commit give the same PDB.
set -euo pipefail
src="$1" build="$2" link=source-link
shift 2
args=()
for arg in "$@"; do
    arg="${arg//"$build/"/}"
    arg="${arg//"$src/"/"$link/"}"
    arg="${arg//"$src="/"$link="}"
    [[ "$arg" == *"$src" ]] && arg="${arg%"$src"}$link" # the folder itself: -I/x, -x=/x, /x
    args+=("$arg")
done
exec "${args[@]}"
