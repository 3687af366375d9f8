#!/usr/bin/env bash
# Runs a compile or link command that CMake made for the project's compiler with another compiler:
#   with-compiler.sh <compiler command...> -- <project compiler> <arguments...>
set -euo pipefail
command=()
while [ "$1" != "--" ]; do
  command+=("$1")
  shift
done
shift 2
exec "${command[@]}" "$@"
