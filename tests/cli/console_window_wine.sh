#!/usr/bin/env bash
# tarvilon-cli.exe under Wine in a console window of its own and in a shell's console:
#   console_window_wine.sh WINE_RUN DLL_DIRS PROGRAM.exe
# Wine gives a program started on a terminal a console that no other process shares, as
# Explorer does with a double-click; started through cmd, cmd shares it, as from a shell.
set -euo pipefail
wine_run=$1 dlls=$2 program=$3
tmp=$(mktemp -d)
child=
cleanup() {
  [[ -n $child ]] && kill "$child" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# The terminal's text without Wine's cursor sequences.
screen() { sed -E 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1"; }

# A console of its own: the note and the usage, then it waits until Enter.
mkfifo "$tmp/keys"
script -qefc "$(printf '%q ' "$wine_run" "$dlls" "$program")" "$tmp/own.txt" <"$tmp/keys" >/dev/null &
child=$!
exec 7>"$tmp/keys"
for _ in $(seq 300); do
  screen "$tmp/own.txt" | grep -q 'Нажмите Enter' && break
  kill -0 "$child" 2>/dev/null || break
  sleep 0.1
done
screen "$tmp/own.txt" | grep -q 'Нажмите Enter' || fail "no prompt for Enter: $(screen "$tmp/own.txt")"
sleep 1
kill -0 "$child" 2>/dev/null || fail "ended without waiting for Enter"
for text in 'команда для командной строки' 'Использование: tarvilon-cli' '--parallel-hosts'; do
  screen "$tmp/own.txt" | grep -qF -- "$text" || fail "no \"$text\" in: $(screen "$tmp/own.txt")"
done
printf '\r' >&7
exec 7>&-
status=0
timeout 20 tail --pid="$child" -f /dev/null || fail "still running after Enter"
wait "$child" || status=$?
child=
((status == 2)) || fail "exit status $status after Enter, 2 expected"
echo "own console: note and usage shown, waited for Enter, exit status $status"

# A shell's console: the usage error as always, no waiting (no input is given). Wine's Z: is /.
windows_program=Z:${program//\//\\}
status=0
timeout 60 script -qefc "$(printf '%q ' "$wine_run" "$dlls" cmd /c "$windows_program")" \
  "$tmp/shell.txt" </dev/null >/dev/null || status=$?
((status == 2)) || fail "exit status $status from cmd, 2 expected: $(screen "$tmp/shell.txt")"
screen "$tmp/shell.txt" | grep -q 'Введите адрес сайта' || fail "no usage error from cmd: $(screen "$tmp/shell.txt")"
! screen "$tmp/shell.txt" | grep -q 'Нажмите Enter' || fail "waited for Enter under cmd"
echo "shell's console: usage error, no wait, exit status $status"
