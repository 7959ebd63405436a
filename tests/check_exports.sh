#!/bin/sh
# Fails unless the shared library's dynamic symbol table defines exactly
# AutoOrient and RotateOrientImage, and the library has a versioned SONAME.
set -eu
lib=$1
found=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtDdBbRrWwVv]$/ && $3 !~ /^NVORIENT_/ {print $3}' | sed 's/@.*//' | sort | tr '\n' ' ')
if [ "$found" != "AutoOrient RotateOrientImage " ]; then
  echo "unexpected dynamic symbols: $found" >&2
  exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
case "$soname" in
  libnvorient.so.[0-9]*) echo "exports: $found; SONAME $soname" ;;
  *) echo "bad SONAME: '$soname'" >&2; exit 1 ;;
esac
