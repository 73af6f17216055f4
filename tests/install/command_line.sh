#!/usr/bin/env bash
# The program's answers to its command line, with no display at all: each row
# gives the words, the exit code, the stream that must carry the answer, and a
# pattern its first line must match; the other stream must stay empty.
set -u
program=$1
version=$2

fail=0
check() {
  local expect_rc=$1 stream=$2 pattern=$3
  shift 3
  local out err rc
  out=$(mktemp) err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" "$@" >"$out" 2>"$err"
  rc=$?
  local first other
  if [ "$stream" = out ]; then
    first=$(head -n1 "$out"); other=$err
  else
    first=$(head -n1 "$err"); other=$out
  fi
  if [ "$rc" -ne "$expect_rc" ]; then
    echo "FAIL [$*]: exit code $rc, expected $expect_rc"; fail=1
  elif [[ ! "$first" =~ $pattern ]]; then
    echo "FAIL [$*]: first line on std$stream '$first' does not match '$pattern'"; fail=1
  elif [ -s "$other" ]; then
    echo "FAIL [$*]: unexpected output on the other stream: $(head -c 200 "$other")"; fail=1
  elif [ "$stream" = err ] && [ "$(wc -l <"$err")" -ne 1 ]; then
    echo "FAIL [$*]: the refusal is not one line: $(cat "$err")"; fail=1
  else
    echo "ok   [$*]"
  fi
  rm -f "$out" "$err"
}

esc_version=${version//./\\.}
#     code stream first line                                          words
check 0    out    '^Usage: glimra '                                    --help
check 0    out    '^Usage: glimra '                                    -h
check 0    out    '^Usage: glimra '                                    --version --help
check 0    out    "^glimra ${esc_version}\$"                           --version
check 0    out    "^glimra ${esc_version}\$"                           -v
check 2    err    "^glimra: unknown option '--frobnicate'.*--help"     --frobnicate
check 2    err    "^glimra: unknown option '-x'.*--help"               -x
check 2    err    "^glimra: unknown option '--colour'.*--help"         --colour=red
check 2    err    "^glimra: unexpected argument 'picture\\.png'.*--help" picture.png
check 2    err    "^glimra: unexpected argument 'picture\\.png'.*--help" --version picture.png
check 2    err    "^glimra: unexpected argument '--help'.*--help"      -- --help
check 2    err    "^glimra: .*'--version'.*--help"                     --version=2

# An answer that cannot be written (a full disk: /dev/full takes no byte) is
# a failure: exit code 1 and one line on stderr, for every answer.
for words in --version --help; do
  err=$(env -u DISPLAY "$program" $words 2>&1 >/dev/full)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "FAIL [$words >/dev/full]: exit code $rc, expected 1"; fail=1
  elif [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ] || [[ ! "$err" =~ ^glimra:\ .*cannot\ be\ written ]]; then
    echo "FAIL [$words >/dev/full]: not one line saying so: $err"; fail=1
  else
    echo "ok   [$words >/dev/full]"
  fi
done

# The help lists every key the window and the hot keys answer to.
help=$(env -u DISPLAY "$program" --help)
for key in Alt+G Alt+S Alt+A F1 Esc F10 F11 '1 to 4' Ctrl+C Ctrl+Shift+C Ctrl+S Ctrl+Alt+C \
  Ctrl+arrows Ctrl+Shift+arrows Shift+F11 wheel Ctrl+I Inspector Ctrl+G Ctrl+M View Colours \
  Follow: 'Keyboard focus and caret' 'Follow every move' Ctrl+Alt+= Ctrl+Alt+minus; do
  case "$help" in *"$key"*) ;; *) echo "FAIL: --help does not mention $key"; fail=1 ;; esac
done
# The help names every format a save writes, not PNG alone.
for format in PNG JPEG BMP; do
  case "$help" in *"$format"*) ;; *) echo "FAIL: --help does not mention $format"; fail=1 ;; esac
done
exit $fail
