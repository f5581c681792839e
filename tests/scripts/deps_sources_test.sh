#!/usr/bin/env bash
# The deb-src lines scripts/build-windows-deps makes from an apt
# configuration, for a table of configurations: one-line entries with
# options, deb822 stanzas with several URIs and suites, disabled stanzas,
# comments, deb-src entries already there, duplicates, files apt does not
# read, and a key block written into a stanza.
#
#   deps_sources_test.sh PATH-TO-BUILD-WINDOWS-DEPS
#
# Each case below starts with "=== name"; "--- FILE" lines start the files
# of its apt configuration folder, "--- want" the lines the script must
# print, and "--- want FILE" a file it must write into its apt state
# (@APT@ stands for that folder).
set -euo pipefail

script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
cases=0
# Runs the case whose folder is $case and compares what came out.
check_case() {
  local name=$1 want got
  cases=$((cases + 1))
  got=$(HONO_APT_ETC=$case/etc HONO_WINDOWS_DEPS_CACHE=$case/cache "$script" --print-sources 2> "$case/stderr") || {
    echo "$name: the script failed:" >&2
    sed 's/^/  /' "$case/stderr" >&2
    failures=$((failures + 1))
    return
  }
  for want in "$case"/want/*; do
    local file=${want#"$case"/want/}
    file=${file//%//}
    if [[ $file == stdout ]]; then
      diff -u --label wanted --label printed "$want" <([[ -z $got ]] || printf '%s\n' "$got") > "$case/diff" || {
        echo "$name: the lines printed differ from those wanted:" >&2
        cat "$case/diff" >&2
        failures=$((failures + 1))
      }
    elif ! diff -u --label wanted --label "$file" "$want" "$case/cache/apt/$file" > "$case/diff" 2>&1; then
      echo "$name: $file differs from what it should hold:" >&2
      cat "$case/diff" >&2
      failures=$((failures + 1))
    fi
  done
}

case=
name=
target=
while IFS= read -r line; do
  if [[ $line == "=== "* ]]; then
    [[ -z $case ]] || check_case "$name"
    name=${line#=== }
    case=$scratch/case$((cases + 1))
    mkdir -p "$case/etc/sources.list.d" "$case/want"
    target=
    continue
  fi
  if [[ $line == "--- want" ]]; then
    target=$case/want/stdout
  elif [[ $line == "--- want "* ]]; then
    # The wanted files sit side by side, their folders in the name.
    file=${line#--- want }
    target=$case/want/${file//\//%}
  elif [[ $line == "--- "* ]]; then
    target=$case/etc/${line#--- }
  else
    line=${line//@APT@/$case/cache/apt}
    printf '%s\n' "$line" >> "$target"
    continue
  fi
  : >> "$target"
done <<'EOF'
=== one-line entries with options, comments, deb-src entries and duplicates
--- sources.list
# the main archive
deb [arch=amd64 signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian bookworm main contrib # what it holds
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian bookworm main contrib
#deb http://mirror.example/debian bookworm-backports main
   deb	http://mirror.example/debian   bookworm-updates  main
deb [ arch=amd64,i386 trusted=yes ] http://local.example/repo ./
deb http://mirror.example/debian bookworm-updates main
--- want
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm-updates main
deb-src [trusted=yes] http://local.example/repo ./
=== deb822 stanzas with several URIs and suites, comments and a disabled stanza
--- sources.list.d/debian.sources
# the main archive and its updates
Types: deb
# a comment between the fields
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/example.gpg

Types: deb deb-src
URIs: http://security.example/debian-security
 http://security2.example/debian-security
suites: bookworm-security
components: main
signed-by: /usr/share/keyrings/example.gpg


Types: deb
URIs: http://backports.example/debian
Suites: bookworm-backports
Components: main
Enabled: No
Signed-By: /usr/share/keyrings/example.gpg
--- want
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian bookworm main non-free-firmware
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://mirror.example/debian bookworm-updates main non-free-firmware
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://security.example/debian-security bookworm-security main
deb-src [signed-by=/usr/share/keyrings/example.gpg] http://security2.example/debian-security bookworm-security main
=== the list and its parts in the order of their names, only the files apt reads
--- sources.list
deb http://mirror.example/debian bookworm main
--- sources.list.d/b.list
deb http://b.example/repo stable main
--- sources.list.d/a.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://a.example/repo
Suites: stable
Components: main
Enabled: yes
Trusted: yes

Types: rpm
URIs: http://rpm.example/repo
Suites: stable
Components: main
--- sources.list.d/c.list.disabled
deb http://disabled.example/repo stable main
--- sources.list.d/d.sources.bak
deb http://disabled.example/repo stable main
Types: deb
URIs: http://disabled.example/repo
Suites: stable
Components: main
--- want
deb-src http://mirror.example/debian bookworm main
deb-src [trusted=yes] http://a.example/repo stable main
deb-src http://b.example/repo stable main
=== deb822 with a key block in Signed-By, and with two keyrings
--- sources.list.d/vendor.sources
Types: deb
URIs: http://vendor.example/apt
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGVudGlyZWx5IG1hZGUgdXAK
 =abcd
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://other.example/apt
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/one.gpg
  /usr/share/keyrings/two.gpg
--- want
deb-src [signed-by=@APT@/keys/vendor.sources-1.asc] http://vendor.example/apt stable main
deb-src [signed-by=/usr/share/keyrings/one.gpg,/usr/share/keyrings/two.gpg] http://other.example/apt stable main
--- want keys/vendor.sources-1.asc
-----BEGIN PGP PUBLIC KEY BLOCK-----

mQINBGVudGlyZWx5IG1hZGUgdXAK
=abcd
-----END PGP PUBLIC KEY BLOCK-----
=== a configuration with nothing enabled
--- sources.list
# deb http://mirror.example/debian bookworm main
--- sources.list.d/off.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
Enabled: no
--- want
EOF
check_case "$name"

((failures == 0)) || { echo "$failures of $cases cases failed" >&2; exit 1; }
echo "all $cases configurations gave the lines they should"
