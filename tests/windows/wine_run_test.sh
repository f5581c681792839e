#!/usr/bin/env bash
# scripts/wine-run against a stand-in wine that ends each run as a plan
# says: a program that ended unsuccessfully having written nothing is run
# once more, and nothing else is; the status and the output are the
# program's, without carriage returns.
#
#   wine_run_test.sh PATH-TO-WINE-RUN
set -euo pipefail

wine_run=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-ins. Each run of `wine` takes the next step of $PLAN (words
# separated by spaces): "silent:N" ends with status N having written
# nothing, "say:N" writes a line with a Windows line end and ends with N.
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
esac
EOF
# A wine session runs already: the script starts none.
printf '#!/bin/sh\nexit 2\n' > "$scratch/bin/wineserver"
printf '#!/bin/sh\nexit 0\n' > "$scratch/bin/wineboot"
chmod +x "$scratch/bin/"*

failures=0
# plan | status wanted | runs wanted | output wanted
while IFS='|' read -r plan status runs output; do
  rm -f "$scratch/calls"
  got_status=0
  got_output=$(PATH="$scratch/bin:$PATH" PLAN=$plan CALLS=$scratch/calls \
    "$wine_run" "$scratch/prefix" program.exe 2> "$scratch/stderr") || got_status=$?
  got_runs=$(cat "$scratch/calls")
  if [[ $got_status != "$status" || $got_runs != "$runs" || $got_output != "$output" ]]; then
    echo "plan \"$plan\": status $got_status, $got_runs run(s), output \"$got_output\";" \
      "wanted status $status, $runs run(s), output \"$output\"" >&2
    sed 's/^/  its standard error: /' "$scratch/stderr" >&2
    failures=$((failures + 1))
  fi
done <<'EOF'
say:0|0|1|run 1
silent:0|0|1|
say:3|3|1|run 1
silent:1 say:0|0|2|run 2
silent:1 say:4|4|2|run 2
silent:1 silent:1|1|2|
silent:7 silent:0|0|2|
EOF

(( failures == 0 )) || exit 1
echo "all plans gave what they should"
