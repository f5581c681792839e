#!/usr/bin/env bash
# scripts/wine-run against a stand-in wine that ends each run as a plan
# says: a program that ended unsuccessfully at once having written nothing
# on either stream is run once more, and nothing else is; the status and
# both streams are the program's, its standard output without carriage
# returns.
#
#   wine_run_test.sh PATH-TO-WINE-RUN
set -euo pipefail

wine_run=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-ins. Each run of `wine` takes the next step of $PLAN (words
# separated by spaces): "silent:N" ends with status N having written
# nothing, "say:N" writes a line with a Windows line end and ends with N,
# "complain:N" writes a line on standard error only and ends with N, and
# "late:N" ends with N having written nothing, but only after running for
# longer than wine-run's limit for an early end. That limit is set to 1.5 s
# here, so that a stand-in that is slow to start on a busy machine still
# ends early.
mkdir "$scratch/bin" "$scratch/prefix"
touch "$scratch/prefix/system.reg"   # a prefix that is made already
cat > "$scratch/bin/wine" <<'EOF'
#!/usr/bin/env bash
calls=$(( $(cat "$CALLS" 2>/dev/null || echo 0) + 1 ))
echo "$calls" > "$CALLS"
read -r -a steps <<< "$PLAN"
step=${steps[calls - 1]:-say:0}
case $step in
  silent:*) exit "${step#silent:}" ;;
  say:*) printf 'run %s\r\n' "$calls"; exit "${step#say:}" ;;
  complain:*) printf 'assertion failed in run %s\r\n' "$calls" >&2; exit "${step#complain:}" ;;
  late:*) sleep 2; exit "${step#late:}" ;;
esac
EOF
# A wine session runs already: the script starts none.
printf '#!/bin/sh\nexit 2\n' > "$scratch/bin/wineserver"
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/wineboot"
chmod +x "$scratch/bin/"*

failures=0
# plan | status wanted | runs wanted | output wanted | the program's
# standard error wanted (wine-run's own notes, "wine-run: ...", left out)
while IFS='|' read -r plan status runs output errors; do
  rm -f "$scratch/calls"
  got_status=0
  got_output=$(PATH="$scratch/bin:$PATH" PLAN=$plan CALLS=$scratch/calls WINE_RUN_EARLY_END_MS=1500 \
    "$wine_run" "$scratch/prefix" program.exe 2> "$scratch/stderr") || got_status=$?
  got_runs=$(cat "$scratch/calls")
  got_errors=$(grep -v '^wine-run: ' "$scratch/stderr" | tr -d '\r' || true)
  if [[ $got_status != "$status" || $got_runs != "$runs" || $got_output != "$output" ||
        $got_errors != "$errors" ]]; then
    echo "plan \"$plan\": status $got_status, $got_runs run(s), output \"$got_output\"," \
      "errors \"$got_errors\"; wanted status $status, $runs run(s), output \"$output\"," \
      "errors \"$errors\"" >&2
    sed 's/^/  its standard error: /' "$scratch/stderr" >&2
    failures=$((failures + 1))
  fi
done <<'EOF'
say:0|0|1|run 1|
silent:0|0|1||
say:3|3|1|run 1|
silent:1 say:0|0|2|run 2|
silent:1 say:4|4|2|run 2|
silent:1 silent:1|1|2||
silent:7 silent:0|0|2||
complain:3 say:0|3|1||assertion failed in run 1
complain:0|0|1||assertion failed in run 1
late:1 say:0|1|1||
silent:1 late:1|1|2||
silent:1 complain:2|2|2||assertion failed in run 2
EOF

(( failures == 0 )) || exit 1
echo "all plans gave what they should"
