#!/usr/bin/env bash
# The versions of libsdl2 and libpng1.6 scripts/build-windows-deps chooses,
# for a table of apt sources: local repositories (file: URIs) of a few
# suites, where a version's .dsc may be missing from the pool as when a
# suite's files cannot be fetched, and where a source may be unreadable so
# that apt-get update fails. Each package must come in the newest version
# whose .dsc can be fetched, by Debian's ordering of versions.
#
#   deps_versions_test.sh PATH-TO-BUILD-WINDOWS-DEPS
set -euo pipefail

script=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The Sources entry of PACKAGE VERSION, whose .dsc is in the pool unless
# "missing" follows.
sources_entry() {
  local package=$1 version=$2 dsc size sha256 md5
  dsc=${package}_${version#*:}.dsc
  if [[ ${3:-} != missing ]]; then
    printf 'Format: 3.0 (quilt)\nSource: %s\nVersion: %s\n' "$package" "$version" > "$repo/pool/$dsc"
    size=$(stat -c %s "$repo/pool/$dsc")
    sha256=$(sha256sum < "$repo/pool/$dsc" | cut -d' ' -f1)
    md5=$(md5sum < "$repo/pool/$dsc" | cut -d' ' -f1)
  else
    size=1
    sha256=$(printf x | sha256sum | cut -d' ' -f1)
    md5=$(printf x | md5sum | cut -d' ' -f1)
  fi
  printf 'Package: %s\nBinary: %s\nVersion: %s\nMaintainer: Nobody <nobody@example.org>\n' \
    "$package" "$package" "$version"
  printf 'Architecture: any\nFormat: 3.0 (quilt)\nDirectory: pool\n'
  printf 'Files:\n %s %s %s\nChecksums-Sha256:\n %s %s %s\n\n' "$md5" "$size" "$dsc" "$sha256" "$size" "$dsc"
}

# The Release file of SUITE, naming its one index.
release() {
  local index=$repo/dists/$1/main/source/Sources
  printf 'Suite: %s\nCodename: %s\nDate: Thu, 01 Jan 2026 00:00:00 UTC\nComponents: main\n' "$1" "$1"
  printf 'Architectures: source\nSHA256:\n %s %s main/source/Sources\n' \
    "$(sha256sum < "$index" | cut -d' ' -f1)" "$(stat -c %s "$index")"
}

failures=0
cases=0
# suites and what they hold (SUITE:PACKAGE=VERSION, "!" after a version
# whose .dsc is missing) | an unreadable source too | libsdl2 wanted |
# libpng1.6 wanted ("fails": the script must fail)
while IFS='|' read -r holdings unreadable want_sdl want_png; do
  cases=$((cases + 1))
  case=$scratch/case$cases
  repo=$case/repo
  mkdir -p "$repo/pool" "$case/etc/sources.list.d"
  read -r -a items <<< "$holdings"
  suites=()
  for item in "${items[@]}"; do
    suite=${item%%:*}
    entry=${item#*:}
    package=${entry%%=*}
    version=${entry#*=}
    mkdir -p "$repo/dists/$suite/main/source"
    if [[ ! " ${suites[*]} " == *" $suite "* ]]; then
      suites+=("$suite")
    fi
    if [[ $version == *! ]]; then
      sources_entry "$package" "${version%!}" missing
    else
      sources_entry "$package" "$version"
    fi >> "$repo/dists/$suite/main/source/Sources"
  done
  for suite in "${suites[@]}"; do
    release "$suite" > "$repo/dists/$suite/Release"
    echo "deb [trusted=yes] file:$repo $suite main" >> "$case/etc/sources.list"
  done
  if [[ $unreadable == yes ]]; then
    echo "deb [trusted=yes] file:$case/no-such-repo stable main" >> "$case/etc/sources.list"
  fi

  # The cases run side by side, each with its own apt state.
  printf '%s\n' "$holdings" "$unreadable" "$want_sdl" "$want_png" > "$case/wanted"
  (
    status=0
    HONO_APT_ETC=$case/etc HONO_WINDOWS_DEPS_CACHE=$case/cache "$script" --print-versions \
      > "$case/stdout" 2> "$case/stderr" || status=$?
    echo "$status" > "$case/status"
  ) &
done <<'EOF'
one:libsdl2=2.0-1 one:libpng1.6=1.0-1|no|2.0-1|1.0-1
one:libsdl2=2.0-1 one:libpng1.6=1.0-1 two:libpng1.6=1.0-2|no|2.0-1|1.0-2
one:libsdl2=2.0-1 one:libpng1.6=1.0-1 two:libpng1.6=1.0-2!|no|2.0-1|1.0-1
one:libsdl2=2.0-1 one:libpng1.6=1.0-1 two:libpng1.6=1.0-2!|yes|2.0-1|1.0-1
one:libsdl2=2.0-1 two:libsdl2=2.0-1+b1! three:libsdl2=2.0-2! one:libpng1.6=1.0-1|yes|2.0-1|1.0-1
one:libsdl2=2.0-1 one:libpng1.6=1.0~rc1-1 two:libpng1.6=1.0-1|no|2.0-1|1.0-1
one:libsdl2=2.0-1 one:libpng1.6=1.0-1 two:libpng1.6=1:0.9-1|no|2.0-1|1:0.9-1
one:libsdl2=2.0-1 one:libpng1.6=1.0-1!|yes|2.0-1|fails
one:libsdl2=2.0-1|no|2.0-1|fails
EOF
wait

for ((n = 1; n <= cases; n++)); do
  case=$scratch/case$n
  { read -r holdings; read -r unreadable; read -r want_sdl; read -r want_png; } < "$case/wanted"
  status=$(cat "$case/status")
  got_sdl=$(sed -n 's/^libsdl2 //p' "$case/stdout")
  got_png=$(sed -n 's/^libpng1.6 //p' "$case/stdout")
  if [[ $want_png == fails ]]; then
    wanted_status=failure
  else
    wanted_status=0
  fi
  got_status=$status
  if ((status != 0)); then
    got_status=failure
  fi
  if [[ $got_status != "$wanted_status" || ($wanted_status == 0 &&
    ($got_sdl != "$want_sdl" || $got_png != "$want_png")) ]]; then
    echo "\"$holdings\" (unreadable source: $unreadable): status $status, libsdl2 \"$got_sdl\"," \
      "libpng1.6 \"$got_png\"; wanted libsdl2 \"$want_sdl\", libpng1.6 \"$want_png\"" >&2
    sed 's/^/  its standard error: /' "$case/stderr" >&2
    failures=$((failures + 1))
  fi
done

((failures == 0)) || { echo "$failures of $cases cases failed" >&2; exit 1; }
echo "all $cases cases chose the versions they should"
