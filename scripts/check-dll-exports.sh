#!/bin/sh
# Checks nvorient.dll with the mingw-w64 objdump: its export table names
# exactly AutoOrient and RotateOrientImage (undecorated, no entry by ordinal
# only), and it imports from Windows system DLLs only (KERNEL32 and the C
# runtime, msvcrt or the UCRT), so it loads without anything beside it.
# Usage: scripts/check-dll-exports.sh path/to/nvorient.dll
set -eu
dll=${1:?usage: check-dll-exports.sh nvorient.dll}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

dump=$("$objdump" -p "$dll")
fail=0

# Export names: the lines "[   n] Name" of the name pointer table.
names=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ')
if [ "$names" != "AutoOrient RotateOrientImage " ]; then
  echo "check-dll-exports: export names are '$names', want 'AutoOrient RotateOrientImage'" >&2
  fail=1
fi
# Every entry of the address table must have one of those names: the count
# under "Number in:" is that of the address table.
entries=$(printf '%s\n' "$dump" | sed -n '/^Number in:/,/^Table Addresses/s/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-fA-F]*\)$/\1/p')
if [ "$entries" != "00000002" ]; then
  echo "check-dll-exports: export address table has '$entries' entries, want 2" >&2
  fail=1
fi
dllname=$(printf '%s\n' "$dump" | sed -n 's/^Name[[:space:]]*[0-9a-fA-F]* \(.*\)$/\1/p')
if [ "$dllname" != "nvorient.dll" ]; then
  echo "check-dll-exports: module name is '$dllname', want nvorient.dll" >&2
  fail=1
fi

# Imported DLLs.
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f | tr '\n' ' ')
for lib in $imports; do
  case $(printf '%s' "$lib" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) echo "check-dll-exports: imports $lib, which is not a Windows system DLL" >&2; fail=1 ;;
  esac
done

# The library's own DllMain turns off thread notifications; without it the
# runtime's empty default entry would be linked in, and this import missing.
if ! printf '%s\n' "$dump" | grep -q '[[:space:]]DisableThreadLibraryCalls$'; then
  echo "check-dll-exports: no import of DisableThreadLibraryCalls: the library's DllMain is not linked in" >&2
  fail=1
fi

[ "$fail" = 0 ] || exit 1
echo "nvorient.dll exports: $names; imports: $imports"
