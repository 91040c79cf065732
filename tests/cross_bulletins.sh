#!/usr/bin/env bash
# The bulletin bytes of another machine's program, run under qemu-user (or
# natively), against this machine's program on the same boards: the sample
# board, every generation of Renegade's files on a DOS-path board, a large
# random board, and one whose last user lies past 2 GiB (sparse, so it costs
# no disk). Skipped (77), saying why, where the program or qemu is missing.
# Usage: tests/cross_bulletins.sh SOURCE_DIR NATIVE_BUILD CROSS_BUILD [EMULATOR...]
set -euo pipefail
source_dir=$1
native=$(realpath "$2")
cross=$(realpath "$3")
shift 3
emulator=("$@")
if [ ! -x "$cross/quendril" ]; then
  echo "skipped: $cross/quendril is not built (make cross ARCH=...)"
  exit 77
fi
if [ ${#emulator[@]} -gt 0 ] && ! command -v "${emulator[0]}" >/dev/null; then
  echo "skipped: no ${emulator[0]} to run $cross/quendril (apt-get install qemu-user-static)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
users='user 0 37 1523 412 Night Owl
user 0 120 980 655 Data Miner
user 1 500 3000 900 Deleted
user 0 1 1 1 Third
user 0 65535 0 2 Highest Short'
boards=("$(cat "$source_dir/demo/sample.bbs")"
        "$(printf 'datadir DATA/\nbulletindir BULLETIN/\nrandom-users 5000 11\n')")
for generation in classic y2ka 1.20 1.25 1.30; do
  boards+=("$(printf 'generation %s\nbbsdir RG/\ndatadir C:\\RG\\DATA\\\nbulletindir C:\\RG\\MISC\\\ntemplate 0 9999 9999 9999 Template\n%s\n' \
    "$generation" "$users")")
done
early=$(for k in $(seq 1 12); do echo "user 0 1 $((10 * k)) 2 Early $k"; done)
boards+=("$(printf 'datadir DATA/\nbulletindir BULLETIN/\n%s\nhole-to 2200000000\nuser 0 900 9000 900 Past Two GiB\n' "$early")")

failed=0
for k in "${!boards[@]}"; do
  board="$work/board$k"
  "$native/mkbbs" - "$board" <<<"${boards[$k]}"
  bbs_dir=$board
  [ -d "$board/RG" ] && bbs_dir=$board/RG
  bulletin=$(find "$board" -type d \( -name BULLETIN -o -name MISC \) | head -1)/QUENDRIL.ASC
  (cd "$bbs_dir" && "$native/quendril" </dev/null >"$work/out" 2>&1) ||
    { cat "$work/out" >&2; echo "board $k: this machine's program failed" >&2; exit 1; }
  mv "$bulletin" "$work/expected"
  status=0
  (cd "$bbs_dir" && "${emulator[@]}" "$cross/quendril" </dev/null >"$work/out" 2>&1) || status=$?
  if [ $status -ne 0 ] || ! cmp -s "$bulletin" "$work/expected"; then
    echo "board $k (${boards[$k]%%$'\n'*}...): exit status $status, bulletin differs" >&2
    cat "$work/out" >&2
    failed=1
  fi
  rm -rf "$board"
done
[ $failed = 0 ] && echo "${#boards[@]} boards, every bulletin byte for byte the same"
exit $failed
