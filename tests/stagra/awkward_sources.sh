#!/usr/bin/env bash
# The stagra command against sources and outputs that only a POSIX shell can set up: standard
# input, FIFOs and pipes, devices, endless streams, files that vanish or change while read,
# unreadable files, full disks, and a terminal for the progress line.
#   usage: awkward_sources.sh STAGRA INPUTS WORKDIR SANITIZED
# SANITIZED is 1 under the sanitizers, whose own memory makes peak figures meaningless; the
# endless streams then run under a smaller limit.
set -uo pipefail
stagra=$1 inputs=$2 work=$3 sanitized=$4
{ [ ! -d "$work" ] || chmod -R u+w "$work"; } && rm -rf "$work" && mkdir -p "$work" && cp "$inputs"/* "$work"/ && cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL $test_name: $*"
  echo "--- exit status: $status"; echo "--- stdout:"; head -c 2000 out; echo "--- stderr:"; cat err
  failures=$((failures + 1))
}

# expect NAME STATUS STDERR_REGEX COMMAND... : runs COMMAND (a shell text) with its output in
# out and err; a failure must be one line on standard error and nothing on standard output.
expect() {
  test_name=$1 want=$2 pattern=$3
  shift 3
  timeout 120 bash -c "$*" >out 2>err
  status=$?
  if [ "$status" != "$want" ]; then fail "exit status $status, not $want"; return; fi
  if [ "$want" = 0 ]; then
    [ -s err ] && fail "a run that succeeds writes nothing on standard error"
  else
    [ "$(wc -l <err)" = 1 ] && grep -q '^stagra: ' err || fail "not one error line"
    [ -s out ] && fail "a failure writes nothing on standard output"
    grep -Eq -- "$pattern" err || fail "standard error does not match: $pattern"
  fi
}

# same_as_file NAME COMMAND... : COMMAND's standard output equals that of reading offsets.txt.
same_as_file() {
  local name=$1
  shift
  expect "$name" 0 "" "$@"
  "$stagra" cook --csv --input 1=offsets.txt >expected
  cmp -s out expected || fail "output differs from that of the file"
}

# Peak memory of the last `measured` run, in KiB, where /usr/bin/time is there to tell.
measured() {
  if [ -x /usr/bin/time ]; then /usr/bin/time -f %M -o peak "$@"; else "$@"; fi
}
peak_under() {
  [ "$sanitized" = 1 ] || [ ! -x /usr/bin/time ] && return
  local kib
  kib=$(tail -1 peak)
  echo "$test_name: peak $((kib / 1024)) MiB"
  [ "$kib" -lt $(($1 * 1024)) ] || fail "peak of $kib KiB, not under $1 MiB"
}

# Standard input reads as a file of the same bytes; only one input reads it; ./- is a file.
same_as_file stdin_redirected "'$stagra' cook --csv --input 1=- <offsets.txt"
same_as_file stdin_read_in_part_already \
  "(cat header_only.txt offsets.txt; echo) >later.txt; { head -c 13 >/dev/null; '$stagra' cook --csv --input 1=-; } <later.txt"
same_as_file stdin_piped "cat offsets.txt | '$stagra' cook --csv --input 1=-"
same_as_file fifo_waits_for_its_writer \
  "rm -f fifo; mkfifo fifo; (sleep 0.5; cat offsets.txt >fifo) & '$stagra' cook --csv --input 1=fifo"
same_as_file process_substitution "'$stagra' cook --csv --input 1=<(cat offsets.txt)"
same_as_file file_named_dash "cp offsets.txt ./-; '$stagra' cook --csv --input 1=./- </dev/null"
expect second_stdin 2 "standard input is already --input 1's; only one input can read it" \
  "'$stagra' cook --input 1=- --input 2=- </dev/null"
expect stdin_errors_name_it 1 "^stagra: standard input:3: 1 field where line 1 has 2" \
  "'$stagra' cook --input 1=- <ragged.txt"
expect stdin_empty 0 "" "'$stagra' cook --csv --input 1=- </dev/null"
[ "$(cat out)" = "" ] || fail "an empty standard input is an input without channels"

# Devices and files that cannot be read.
expect device_null_is_empty 0 "" "'$stagra' cook --csv --input 1=/dev/null"
# A file the system makes up as it is read claims to hold nothing, yet reads.
expect made_up_file_is_a_stream 0 "" "'$stagra' cook --csv --input 1=/proc/self/oom_score_adj"
expect read_fails 1 "^stagra: /proc/self/mem: cannot read: " "'$stagra' cook --input 1=/proc/self/mem"
ln -s loop_b loop_a && ln -s loop_a loop_b
expect input_link_loop 1 "^stagra: loop_a: cannot open: Too many levels of symbolic links$" \
  "'$stagra' cook --input 1=loop_a"
touch locked.txt && chmod 000 locked.txt
mkdir -p unsearchable && echo 0.5 >unsearchable/in.txt && chmod 600 unsearchable
as_other_user=
if [ "$(id -u)" = 0 ]; then
  as_other_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chmod o+rx "$work"
fi
if [ -z "$as_other_user" ] || $as_other_user test -x "$stagra" 2>/dev/null; then
  expect unreadable_file 1 "^stagra: locked.txt: cannot open: Permission denied" \
    "$as_other_user '$stagra' cook --input 1=locked.txt"
  expect input_in_unsearchable_folder 1 "^stagra: unsearchable/in.txt: cannot open: Permission denied$" \
    "$as_other_user '$stagra' cook --input 1=unsearchable/in.txt"
  # An output in a folder that takes no new file is refused, saying why, and kept as it was.
  mkdir -p closed && echo old >closed/out.csv && chmod 666 closed/out.csv && chmod 555 closed
  expect output_in_closed_folder 1 \
    "^stagra: closed/out.csv: cannot write: Permission denied for a new file beside it" \
    "$as_other_user '$stagra' cook --csv -o closed/out.csv"
  [ "$(cat closed/out.csv)" = old ] || fail "the old file changed"
else
  echo "unreadable_file, output_in_closed_folder: SKIPPED, no other user to run as"
fi

# Endless sources end at their first bad line or at the limit, holding little more than it.
limit=64
[ "$sanitized" = 1 ] && limit=16
expect endless_zero_bytes 1 "^stagra: /dev/zero:1: holds a NUL byte; an input file is text$" \
  "$(declare -f measured); measured '$stagra' cook --max-input-mb $limit --input 1=/dev/zero"
peak_under $((limit * 2))
expect endless_samples 1 \
  "^stagra: standard input:[0-9]+: its samples as 32-bit floats take more than the limit of $limit MiB; --max-input-mb raises it$" \
  "$(declare -f measured); yes 0.5 | measured '$stagra' cook --max-input-mb $limit --input 1=-"
peak_under $((limit * 2))
expect endless_line 1 \
  "^stagra: standard input:1: the text is more than the limit of $limit MiB; --max-input-mb raises it$" \
  "$(declare -f measured); tr '\\0' 1 </dev/zero | measured '$stagra' cook --max-input-mb $limit --input 1=-"
peak_under $((limit * 2))
expect endless_text_on_plot 1 "the text is more than the limit of 1 MiB" \
  "tr '\\0' 1 </dev/zero | '$stagra' plot --max-input-mb 1 --input 1=- -o plot.svg"
[ -e plot.svg ] && fail "a refused plot leaves no file"

# Lines of megabytes: one number of millions of digits reads as it should; text is refused with
# its field shortened.
{ printf '0.5'; head -c 3000000 /dev/zero | tr '\0' 0; printf '\n'; } >long_number.txt
expect line_of_megabytes 0 "" "'$stagra' cook --csv --par Nsamples=3 --input 0=long_number.txt"
[ "$(cat out)" = "$(printf 'chan1\n1\n0.5\n0')" ] || fail "not read as 0.5"
{ printf '0.5\n'; head -c 3000000 /dev/zero | tr '\0' x; } >long_text.txt
expect line_of_megabytes_refused 1 \
  "^stagra: long_text.txt:2: field 1: 'x{40}\\.\\.\\.' is not a number$" \
  "'$stagra' cook --input 1=long_text.txt"

# An accepted input is held once: one line of 60 MB (one number) costs about its text, a file of
# 8 million samples about their floats, beside the output's as many.
{ printf '0.5'; head -c 60000000 /dev/zero | tr '\0' 0; printf '\n'; } >line_60mb.txt
expect line_held_once 0 "" "$(declare -f measured); measured '$stagra' cook --csv --par Nsamples=1 --input 0=line_60mb.txt"
peak_under 72
yes 0.5 | head -n 8000000 >samples_8m.txt
expect samples_held_once 0 "" "$(declare -f measured); measured '$stagra' cook --csv --input 1=samples_8m.txt -o /dev/null"
peak_under 72
rm -f line_60mb.txt samples_8m.txt

# A file that vanishes while read is read whole (its data lives until it is closed); one that is
# cut short while read is refused, not read in part.
yes 0.5 | head -c 24000000 >big.txt
cp big.txt big_copy.txt
"$stagra" cook --input 1=big_copy.txt >whole
while_reading() { # FILE ACTION: starts stagra on FILE and does ACTION once it has the file open
  "$stagra" cook --input 1="$1" >out 2>err &
  local pid=$! tries=0
  until ls -l /proc/$pid/fd 2>/dev/null | grep -q "$1"; do
    sleep 0.01
    tries=$((tries + 1))
    [ $tries -gt 1000 ] && break
  done
  eval "$2"
  wait $pid
  status=$?
}
test_name=file_removed_while_read
while_reading big.txt "rm big.txt"
[ "$status" = 0 ] && cmp -s out whole || fail "not read whole"
test_name=file_cut_short_while_read
cp big_copy.txt big.txt
while_reading big.txt ": >big.txt"
[ "$status" = 1 ] && grep -q "^stagra: big.txt: changed while it was read" err ||
  fail "not refused"
rm -f big.txt big_copy.txt whole

# Output files: whole or not at all; devices and links written, never replaced.
expect output_to_full_device 1 "^stagra: /dev/full: cannot write: No space left on device$" \
  "'$stagra' cook --csv -o /dev/full"
[ -c /dev/full ] || fail "/dev/full is no longer the device"
expect plot_to_full_device 1 "^stagra: /dev/full: cannot write: " "'$stagra' plot -o /dev/full"
[ -c /dev/full ] || fail "/dev/full is no longer the device"
expect output_through_link 0 "" "'$stagra' cook --csv -o /dev/stdout"
[ "$(head -1 out)" = chan1 ] || fail "not written to standard output"
expect output_to_fifo 0 "" "rm -f fifo; mkfifo fifo; (cat fifo >from_fifo &); '$stagra' cook --csv -o fifo; sleep 0.2"
[ -p fifo ] && [ "$(head -1 from_fifo)" = chan1 ] || fail "the FIFO was not written directly"

echo old >kept.csv && chmod 640 kept.csv
expect failed_run_keeps_output 1 "ragged.txt:3" "'$stagra' cook --input 1=ragged.txt -o kept.csv"
[ "$(cat kept.csv)" = old ] || fail "the old file changed"
expect replaced_output_keeps_mode 0 "" "'$stagra' cook --csv -o kept.csv"
[ "$(head -1 kept.csv)" = chan1 ] && [ "$(stat -c %a kept.csv)" = 640 ] ||
  fail "not replaced whole, mode $(stat -c %a kept.csv)"
ls -a | grep -q '\.tmp$' && fail "a temporary file is left: $(ls -a | grep '\.tmp$')"

# A link is followed as the kernel follows it, and the file it leads to replaced whole, with its
# mode; the link stays a link.
echo old >linked.csv && chmod 604 linked.csv && ln -sf linked.csv link.csv
expect output_through_link_replaces_its_target 0 "" "'$stagra' cook --csv -o link.csv"
[ -L link.csv ] && [ "$(head -1 linked.csv)" = chan1 ] && [ "$(stat -c %a linked.csv)" = 604 ] ||
  fail "the link or its target's mode was not kept: $(ls -l link.csv linked.csv)"
rm -f link.csv && ln -s not_yet.csv link.csv
expect output_through_link_to_nothing 0 "" "'$stagra' cook --csv -o link.csv"
[ -L link.csv ] && [ "$(head -1 not_yet.csv)" = chan1 ] || fail "the file it leads to was not made"
rm -f not_yet.csv
expect failed_run_through_link_to_nothing 1 "ragged.txt:3" \
  "'$stagra' cook --input 1=ragged.txt -o link.csv"
[ -L link.csv ] && [ ! -e not_yet.csv ] || fail "a failed run left the file it made"
# Standard output named as a file appends where the shell appends, rather than replace the file.
echo first >log.txt
expect output_named_standard_output_appends 0 "" "'$stagra' cook --csv --par Nsamples=1 -o /dev/stdout >>log.txt"
[ "$(cat log.txt)" = "$(echo first; "$stagra" cook --csv --par Nsamples=1)" ] || fail "not appended: $(cat log.txt)"
# A name as long as a name can be: the new file beside it fits too.
long_name=$(printf 'n%.0s' $(seq 251)).csv
expect output_name_of_the_longest_length 0 "" "'$stagra' cook --csv -o $long_name"
[ "$(head -1 $long_name)" = chan1 ] || fail "not written"
rm -f "$long_name"
if [ "$(id -u)" = 0 ]; then
  echo old >theirs.csv && chown 65534:65534 theirs.csv && chmod 600 theirs.csv
  expect replaced_output_keeps_owner 0 "" "'$stagra' cook --csv -o theirs.csv"
  [ "$(stat -c %u:%g:%a theirs.csv)" = 65534:65534:600 ] && [ "$(head -1 theirs.csv)" = chan1 ] ||
    fail "owner, group or mode changed: $(stat -c %u:%g:%a theirs.csv)"
  # A link that another user planted in a shared sticky folder leads nowhere when the kernel
  # protects such links.
  if [ "$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)" = 1 ]; then
    mkdir -p shared && chmod 1777 shared && echo secret >precious.txt
    setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$PWD/precious.txt" shared/out.csv
    expect planted_link_refused 1 "^stagra: shared/out.csv: cannot write: Permission denied" \
      "'$stagra' cook --csv -o shared/out.csv"
    [ "$(cat precious.txt)" = secret ] || fail "the file behind the planted link changed"
  else
    echo "planted_link_refused: SKIPPED, fs.protected_symlinks is off here"
  fi
fi

# Standard output that cannot be written fails every subcommand, not only those with much to say.
for words in "--version" "--help" "info" "cook" "validate --list" "plot -o plot.svg"; do
  test_name="standard_output_full: $words"
  "$stagra" $words >/dev/full 2>err
  status=$?
  [ $status = 1 ] && grep -q "^stagra: standard output: cannot write: No space left on device$" err ||
    fail "exit status $status"
done

# A write in progress: a signal that ends it leaves no file beside the output; a name that turns
# into a link meanwhile is not replaced, and the link survives. `during_write SIGNAL_OR_ACTION`
# starts a CSV long enough to be caught in the act and acts once the file beside it exists.
during_write() {
  echo old >written.csv
  # Signals that bash ignores for background jobs are set back to their defaults first.
  perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV' \
    "$stagra" cook --csv --par Nsamples=30000000 -o written.csv >out 2>err &
  local pid=$! tries=0
  until ls -a | grep -q '^written\.csv\..*\.tmp$'; do
    sleep 0.01
    tries=$((tries + 1))
    [ $tries -gt 3000 ] && break
  done
  eval "$1"
  wait $pid 2>/dev/null # bash would report the signal that ended it
  status=$?
}
for signal in INT TERM HUP QUIT; do
  test_name="signal_removes_temporary_file: $signal"
  during_write "kill -$signal \$pid"
  [ $status -gt 128 ] || fail "not ended by the signal"
  [ "$(cat written.csv)" = old ] || fail "the old file changed"
  ls -a | grep -q '\.tmp$' && fail "left behind: $(ls -a | grep '\.tmp$')"
done
test_name=output_turned_into_link_while_written
during_write "mv written.csv real_target.csv && ln -s real_target.csv written.csv"
[ $status = 1 ] && grep -q "^stagra: written.csv: cannot write: it changed while it was written" err ||
  fail "not refused"
[ -L written.csv ] && [ "$(cat real_target.csv)" = old ] || fail "the link was not kept: $(ls -l written.csv)"
ls -a | grep -q '\.tmp$' && fail "left behind: $(ls -a | grep '\.tmp$')"
rm -f written.csv real_target.csv

# A full disk, where a small file system of our own can be mounted in a namespace of our own.
test_name=full_disk_leaves_output_whole
status=77
unshare -m true 2>/dev/null && status=$(unshare -m bash -c "
  mkdir -p disk && mount -t tmpfs -o size=64k tmpfs disk || exit 77
  echo old >disk/out.csv
  '$stagra' cook --csv --par Nsamples=100000 -o disk/out.csv 2>err
  status=\$?
  [ \"\$(cat disk/out.csv)\" = old ] && [ \"\$(ls -A disk)\" = out.csv ] || exit 3
  '$stagra' plot --style lines --par Nsamples=100 -o disk/plot.svg >/dev/null 2>>err && exit 4
  [ \"\$(ls -A disk)\" = out.csv ] || exit 5
  ln -sf disk/out.csv link_to_disk.csv
  '$stagra' cook --csv --par Nsamples=100000 -o link_to_disk.csv 2>/dev/null && exit 6
  [ \"\$(cat disk/out.csv)\" = old ] && [ \"\$(ls -A disk)\" = out.csv ] || exit 7
  exit \$status" 2>/dev/null; echo $?)
case $status in
77 | 1) ;;
*) fail "a full disk left something half written or behind" ;;
esac
if [ $status = 77 ]; then
  echo "$test_name: SKIPPED, no file system can be mounted here"
elif ! grep -q "disk/out.csv: cannot write: No space left on device" err; then
  fail "not refused as a full disk"
fi

# Progress: on a terminal one line that updates in place and is cleared; nothing on a pipe. The
# run must outlast the line's first second on every build, an unoptimised one included, and not
# by minutes: its length is measured here first, as the difference of two runs, so that the
# start-up of the program (long under a sanitizer) does not count as cooking.
cook_time() {
  local started
  started=$(date +%s%N)
  "$stagra" cook --cooks "$1" --par Nsamples=100000 -o /dev/null
  echo $(($(date +%s%N) - started))
}
short=$(cook_time 20)
long=$(cook_time 120)
per_cook=$(((long - short) / 100 + 1))
cooks=$((3000000000 / per_cook))
[ $cooks -ge 200 ] || cooks=200
long_cook="'$stagra' cook --cooks $cooks --par Nsamples=100000 -o progress.txt"
test_name=progress_on_terminal
if script -qec true /dev/null >/dev/null 2>&1 </dev/null; then
  status=0
  script -qefc "$long_cook" /dev/null >typescript 2>&1 </dev/null || status=$?
  [ "$status" = 0 ] && grep -aq $'\rcooking: [0-9]* of '$cooks', [0-9]*%' typescript &&
    [ "$(tail -c 1 typescript)" = $'\r' ] || fail "no progress line, or not cleared: $(od -c typescript | head)"
else
  echo "$test_name: SKIPPED, no pseudo-terminal to be had"
fi
expect no_progress_on_a_pipe 0 "" "$long_cook 2>&1 | cat >&2"

[ $failures = 0 ] && echo "all awkward sources behave"
exit $((failures > 0))
