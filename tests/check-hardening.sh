#!/bin/sh
# Checks that an executable of d88cut is built hardened, and says what it
# found:
#   check-hardening.sh elf FILE OBJDUMP READELF    a Linux executable
#   check-hardening.sh pe FILE OBJDUMP             the Windows one (MinGW's
#                                                  objdump)
# FILE must keep its symbols: the build tree's executable, of which the
# packages hold a stripped copy. Required:
#   - the stack protector: functions of the program (the namespaces cutter
#     and d88, the class D88Image) that check their canary, by a call to
#     __stack_chk_fail. A static executable also holds the C library's own
#     functions, built with a protector of their own, so only the
#     program's count;
#   - fortify: the program's calls to the checked forms of the C library's
#     functions (__memcpy_chk and the like);
#   - ELF: position-independent (type DYN), and full RELRO: a GNU_RELRO
#     segment, with every symbol bound at start (BIND_NOW), so that the
#     whole segment is made read-only before main;
#   - PE: DllCharacteristics with HIGH_ENTROPY_VA (0x20), DYNAMIC_BASE
#     (0x40) and NX_COMPAT (0x100), and the base relocations that let the
#     system move the image.
set -eu
kind=$1
file=$2
objdump=$3
failures=0
fail() { echo "NOT HARDENED: $*"; failures=$((failures + 1)); }

# The program's functions that call __stack_chk_fail, and the checked
# functions they call, from the disassembly: a line "ADDRESS <name>:" starts
# a function, and a call names its target as <name> (<name@plt> through the
# dynamic linker's table).
calls=$("$objdump" -d -C --no-show-raw-insn "$file" | awk '
  /^[0-9a-f]+ <.*>:$/ {
    name = substr($0, index($0, "<") + 1)
    own = name ~ /^(cutter::|d88::|D88Image::)/
    next
  }
  own && /call/ && match($0, /<[^>]*>$/) {
    callee = substr($0, RSTART + 1, RLENGTH - 2)
    sub(/@plt$/, "", callee)
    if (callee == "__stack_chk_fail") {
      if (!(name in guarded)) { guarded[name] = 1; canaries++ }
    } else if (callee ~ /^__+[a-z0-9_]+_chk$/ && !(callee in checked)) {
      checked[callee] = 1
      list = list " " callee
    }
  }
  END { printf "%d%s\n", canaries, list }')
canaries=${calls%% *}
checked=${calls#"$canaries"}
if [ "$canaries" -gt 0 ]; then
  echo "stack protector: $canaries of the program's functions check their canary"
else
  fail "no function of the program checks a canary (__stack_chk_fail)"
fi
if [ -n "$checked" ]; then
  echo "fortify: the program calls$checked"
else
  fail "the program calls no checked function (__*_chk): no _FORTIFY_SOURCE"
fi

case $kind in
  elf)
    readelf=$4
    header=$("$readelf" -hW "$file")
    segments=$("$readelf" -lW "$file")
    dynamic=$("$readelf" -dW "$file")
    case $header in
      *"Type:"*DYN*) echo "PIE: yes" ;;
      *) fail "not position-independent: $(echo "$header" | grep 'Type:')" ;;
    esac
    case $segments in
      *GNU_RELRO*) ;;
      *) fail "no GNU_RELRO segment" ;;
    esac
    # BIND_NOW in FLAGS, or NOW in FLAGS_1: the linker writes either.
    if echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW'; then
      case $segments in *GNU_RELRO*) echo "RELRO: full (GNU_RELRO, BIND_NOW)" ;; esac
    else
      fail "no immediate binding (BIND_NOW): partial RELRO at best"
    fi
    ;;
  pe)
    headers=$("$objdump" -p "$file")
    bits=$(echo "$headers" | sed -n 's/^DllCharacteristics[[:space:]]*//p')
    [ -n "$bits" ] || fail "no DllCharacteristics in the PE header"
    bits=$((0x${bits:-0}))
    for bit in 0x20:HIGH_ENTROPY_VA 0x40:DYNAMIC_BASE 0x100:NX_COMPAT; do
      if [ $((bits & ${bit%%:*})) -ne 0 ]; then
        echo "DllCharacteristics: ${bit#*:}"
      else
        fail "DllCharacteristics lacks ${bit#*:}"
      fi
    done
    "$objdump" -h "$file" | grep -q ' \.reloc ' || fail "no base relocations (.reloc): the system cannot move it"
    ;;
  *)
    echo "usage: $0 elf FILE OBJDUMP READELF | pe FILE OBJDUMP" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
