#!/usr/bin/env bash
# The menu entry's launcher in an installed tree of its own, with a stand-in for the program that
# records where it was started, with which arguments and under which process id: which folder the
# launcher picks (the user's dictionary folder under the XDG rules, or the sample), that it passes
# no arguments on and replaces itself with the program, and that it fails plainly when the sample
# folder is gone.
#
# Usage: test_launcher.sh LAUNCHER APP_ID LAUNCHER_PATH PROGRAM_PATH SAMPLE_DIR
#   LAUNCHER: the configured launcher; the three paths: where install puts the launcher, the
#   program and the sample folder, relative to the prefix.
set -uo pipefail
launcher=$1 app_id=$2 launcher_path=$3 program_path=$4 sample_dir=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/test-launcher.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
install -D -m 755 "$launcher" "$prefix/$launcher_path"
mkdir -p "$(dirname "$prefix/$program_path")" "$prefix/$sample_dir"
cat >"$prefix/$program_path" <<'EOF'
#!/bin/sh
{ pwd; echo "$#"; echo "$$"; } >"$LAUNCH_RECORD"
EOF
chmod 755 "$prefix/$program_path"
: >"$prefix/$sample_dir/db1.mdb"
sample=$(cd "$prefix/$sample_dir" && pwd)

passed=0 failed=0
fail() {
  echo "FAIL: $case_name: $*"
  failed=$((failed + 1))
}

# run_case NAME EXPECTED_FOLDER [env assignments...] -- [launcher arguments...]
# Runs the launcher in a clean environment (PATH only, plus the assignments) from $work/elsewhere.
run_case() {
  case_name=$1 expected=$2
  shift 2
  local env=(PATH="$PATH" LAUNCH_RECORD="$work/record")
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    env+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  rm -f "$work/record"
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && exec env -i "${env[@]}" sh "$prefix/$launcher_path" "$@") &
  local pid=$!
  wait "$pid"
  local status=$?
  if [ "$status" -ne 0 ] || [ ! -f "$work/record" ]; then
    fail "the launcher ended with status $status without starting the program"
    return
  fi
  local folder count program_pid
  { read -r folder; read -r count; read -r program_pid; } <"$work/record"
  if [ "$folder" != "$(cd "$expected" && pwd)" ]; then
    fail "started in $folder, expected $expected"
  elif [ "$count" != 0 ]; then
    fail "the program got $count arguments"
  elif [ "$program_pid" != "$pid" ]; then
    fail "the program runs as process $program_pid, not in the launcher's place ($pid)"
  else
    echo "ok: $case_name"
    passed=$((passed + 1))
  fi
}

# dictionary DIR: puts a db1.mdb into DIR/APP_ID.
dictionary() {
  mkdir -p "$1/$app_id"
  echo user >"$1/$app_id/db1.mdb"
}

home=$work/home
mkdir -p "$home"
run_case "no dictionary of the user's: the sample" "$sample" HOME="$home"
run_case "HOME and XDG_DATA_HOME unset: the sample" "$sample"

dictionary "$work/data"
run_case "own dictionary in XDG_DATA_HOME" "$work/data/$app_id" HOME="$home" XDG_DATA_HOME="$work/data"

dictionary "$home/.local/share"
run_case "XDG_DATA_HOME unset: ~/.local/share" "$home/.local/share/$app_id" HOME="$home"
run_case "XDG_DATA_HOME empty: ~/.local/share" "$home/.local/share/$app_id" HOME="$home" XDG_DATA_HOME=
mkdir -p "$work/elsewhere"
dictionary "$work/elsewhere/relative"
run_case "XDG_DATA_HOME relative: ignored, ~/.local/share" "$home/.local/share/$app_id" HOME="$home" \
  XDG_DATA_HOME=relative
mkdir -p "$work/other/$app_id"
run_case "XDG_DATA_HOME without a dictionary: the sample, not ~/.local/share" "$sample" HOME="$home" \
  XDG_DATA_HOME="$work/other"
mkdir -p "$work/dir/$app_id/db1.mdb"
run_case "db1.mdb that is a folder: the sample" "$sample" HOME="$home" XDG_DATA_HOME="$work/dir"
dictionary "$work/real"
mkdir -p "$work/linked/$app_id"
ln -s "$work/real/$app_id/db1.mdb" "$work/linked/$app_id/db1.mdb"
run_case "db1.mdb a link to a file: used" "$work/linked/$app_id" HOME="$home" XDG_DATA_HOME="$work/linked"
ln -s "$work/nowhere" "$work/other/$app_id/db1.mdb"
run_case "db1.mdb a dangling link: the sample" "$sample" HOME="$home" XDG_DATA_HOME="$work/other"

spaced="$work/a home with spaces"
dictionary "$spaced/.local/share"
run_case "home folder with spaces" "$spaced/.local/share/$app_id" HOME="$spaced"
run_case "arguments are not passed on" "$sample" HOME="$work/none" -- --help db1.mdb 'two words'

# Started through a relative path, as a shell in the prefix would.
case_name="started through a relative path"
rm -f "$work/record"
if (cd "$prefix" && env -i PATH="$PATH" LAUNCH_RECORD="$work/record" sh "./$launcher_path") &&
  [ "$(head -n 1 "$work/record")" = "$sample" ]; then
  echo "ok: $case_name"
  passed=$((passed + 1))
else
  fail "not started in the sample folder"
fi

# The sample folder gone (a broken install): a message, a failure status, no program.
case_name="sample folder missing: a message and no program"
mv "$prefix/$sample_dir" "$prefix/$sample_dir.gone"
rm -f "$work/record"
message=$(env -i PATH="$PATH" LAUNCH_RECORD="$work/record" HOME="$work/none" sh "$prefix/$launcher_path" 2>&1)
status=$?
if [ "$status" -ne 0 ] && [ ! -e "$work/record" ] && [[ $message == *"$sample_dir"* ]]; then
  echo "ok: $case_name"
  passed=$((passed + 1))
else
  fail "status $status, message '$message'"
fi
mv "$prefix/$sample_dir.gone" "$prefix/$sample_dir"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
