#!/usr/bin/env bash
# Proves that scripts/debian-packages.txt is complete for a finished build: every file outside
# the source and build folders that the build used must belong to a Debian package that the
# list names or pulls in (Depends and Pre-Depends, recursively; Recommends do not count, since
# install-deps.sh installs without them). Essential packages are on every Debian system.
#
# The files looked at:
#   - the headers in the compiler's dependency records (ninja -t deps);
#   - the CMake scripts the configuration read (the inputs of build.ninja's re-run rule) and
#     the files CMake found and cached (compilers, tools, libraries);
#   - the code generators run (moc), the libraries named on the link lines and the shared
#     libraries the built programs load (ldd), the wrappers the tests are started through;
#   - the run-time files of tests that the configuration found for this check (ROF2_RUNTIME_*
#     in the cache: the PostgreSQL server and Qt's driver for it).
#
#   scripts/check-packages.sh [--list FILE] [--build DIR] [--self-check]
#
# Exits 1 naming each missing package with a file it owns; prints what it checked.
# --self-check then also proves that the check can fail: it leaves a listed package that the
# build used out of a copy of the list and expects the check of that copy to name it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/.." && pwd)
list="$here/debian-packages.txt"
build="$source_dir/build"
self_check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --self-check) self_check=1; shift ;;
    -h|--help) sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-packages: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -f "$list" ] || { echo "check-packages: no package list $list" >&2; exit 2; }
[ -f "$build/build.ninja" ] || { echo "check-packages: $build holds no Ninja build; build first" >&2; exit 2; }
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- The files the build used, one absolute path a line, each with its kind. ---
files="$work/files" # "kind<TAB>path"
: >"$files"
add() { # kind, then paths on stdin
  awk -v kind="$1" 'NF { print kind "\t" $0 }' >>"$files"
}
# Relative paths in Ninja's records are relative to the build folder.
absolute() { awk -v b="$build" '{ if (substr($0, 1, 1) != "/") $0 = b "/" $0; print }'; }

ninja -C "$build" -t deps | awk '/^    / { sub(/^ +/, ""); print }' | absolute | sort -u | add header

# Every CMake script the configuration read: the inputs of the rule that re-runs CMake.
ninja -C "$build" -t query build.ninja |
  awk '/^  input:/ { on = 1; next } /^  outputs:/ { on = 0 } on && /^    / { sub(/^ +\|?\|? ?/, ""); print }' |
  absolute | sort -u | add cmake

cache="$build/CMakeCache.txt"
# The file each found package was configured from, and every file CMake found and cached.
# A <Name>_DIR entry names the folder of a package configuration file only when that file
# is there (OPENGL_INCLUDE_DIR is a header folder).
sed -n 's/^\([A-Za-z0-9_]*\)_DIR:PATH=\(\/.*\)$/\1 \2/p' "$cache" | while read -r name dir; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
  for f in "$dir/${name}Config.cmake" "$dir/$lower-config.cmake"; do
    if [ -f "$f" ]; then echo "$f"; break; fi
  done
done | add cmake
# The tools CMake found, and the libraries pkg-config named. Libraries that a find module
# only looked up (libEGL beside libOpenGL, say) count when a link line names them.
sed -n -e 's/^\(CMAKE_[A-Z_]*\|PKG_CONFIG_EXECUTABLE\):FILEPATH=\(\/.*\)$/\2/p' \
  -e 's/^pkgcfg_lib_[^:]*:FILEPATH=\(\/.*\)$/\1/p' "$cache" | add tool
sed -n 's/^CMAKE_\(COMMAND\|CTEST_COMMAND\):INTERNAL=\(\/.*\)$/\2/p' "$cache" | add tool
# Files the tests use at run time that the configuration found for this check (ROF2_RUNTIME_*:
# the PostgreSQL server of the server-store tests and Qt's driver for it).
sed -n 's/^ROF2_RUNTIME_[A-Z0-9_]*:FILEPATH=\(\/.*\)$/\1/p' "$cache" | add tool
find "$build" -name AutogenInfo.json -exec sed -n 's/.*"[A-Z_]*_EXECUTABLE" : "\(\/[^"]*\)".*/\1/p' {} + |
  sort -u | add tool

# Libraries on the link lines: full paths, and -lNAME as the compiler's linker resolves it.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:FILEPATH=//p' "$cache")
link_words=$(sed -n 's/^ *LINK_LIBRARIES = //p' "$build/build.ninja" | tr -s ' \t' '\n\n' | sort -u)
{
  grep '^/' <<<"$link_words" || true
  for l in $(sed -n 's/^-l//p' <<<"$link_words"); do
    for f in "lib$l.so" "lib$l.a"; do
      p=$("$compiler" -print-file-name="$f")
      if [ "$p" != "$f" ]; then echo "$p"; break; fi
    done
  done
} | add library

# Shared libraries the built programs load, and what the tests are started through.
mapfile -t programs < <(find "$build/bin" "$build/tests" -maxdepth 1 -type f -perm -u+x 2>/dev/null | sort)
if [ ${#programs[@]} -gt 0 ]; then
  for p in "${programs[@]}"; do ldd "$p" 2>/dev/null || true; done |
    awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | sort -u | add library
fi
# The first word of each test's command: the test program, or a wrapper found on PATH.
find "$build" -name CTestTestfile.cmake -exec sed -n 's/^add_test([^ ]* "\([^"]*\)".*/\1/p' {} + |
  sort -u | while read -r c; do
  case "$c" in
    /*) echo "$c" ;;
    *) command -v "$c" || echo "/nonexistent/$c (a test command not on PATH)" ;;
  esac
done | add tool

# Only what lies outside the source and build folders comes from the system.
awk -F'\t' -v s="$source_dir/" -v b="$build/" \
  'index($2, s) != 1 && index($2, b) != 1' "$files" | sort -t$'\t' -k2,2 -u >"$work/system"

launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=\(..*\)$/\1/p' "$cache")

# --- Which package owns each file. ---
# dpkg records a path as the package shipped it: /lib/... for some, /usr/lib/... for others
# (merged /usr makes both the same file), and a symbolic link under its own name (the .so
# link of a -dev package, /usr/bin/c++ of the alternatives). So each file is looked up as
# written, then under its other merged-/usr name, then as what its links resolve to, and
# the first of these that a package owns decides.
cut -f2 "$work/system" >"$work/paths"
xargs -r -d '\n' realpath -m -s -- <"$work/paths" >"$work/plain"
xargs -r -d '\n' realpath -m -- <"$work/paths" >"$work/real"
paste "$work/paths" "$work/plain" "$work/real" |
  awk -F'\t' '
    function other(p) {
      if (p ~ /^\/usr\/(lib|lib32|lib64|bin|sbin)\//) return substr(p, 5)
      if (p ~ /^\/(lib|lib32|lib64|bin|sbin)\//) return "/usr" p
      return ""
    }
    {
      n = split($2 "\t" other($2) "\t" $3 "\t" other($3), c, "\t")
      line = $1
      delete got
      for (i = 1; i <= n; i++) if (c[i] != "" && !(c[i] in got)) { got[c[i]] = 1; line = line "\t" c[i] }
      print line
    }' >"$work/candidates"
cut -f2- "$work/candidates" | tr '\t' '\n' | sort -u >"$work/lookups"
# A path no package owns only prints a complaint on stderr; the others still answer.
xargs -r -d '\n' dpkg-query -S <"$work/lookups" 2>/dev/null | grep -v '^diversion by' >"$work/owners" || true

# --- What the list provides. ---
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$list" | sed 's/\s.*//')
# apt-cache answers from the downloaded package index; a fresh machine may have none yet.
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  echo "The package index is empty: apt-get update"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
fi
# One call: without a package cache on disk every apt-cache call reads the whole index.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${wanted[@]}" 2>/dev/null | awk '/^[^ <]/ { print $1 }' |
  sort -u >"$work/provided"
unknown=()
for p in "${wanted[@]}"; do
  grep -qxF "$p" "$work/provided" || unknown+=("$p")
done
if [ ${#unknown[@]} -gt 0 ]; then
  echo "check-packages: the list names packages the package index does not know: ${unknown[*]}" >&2
  exit 1
fi
printf '%s\n' "${wanted[@]}" | sort -u >"$work/direct"
dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' | sort -u >"$work/essential"

# --- The verdict. ---
if ! awk -F'\t' -v direct="$work/direct" -v provided="$work/provided" -v essential="$work/essential" \
  -v owners="$work/owners" -v sysfiles="$work/system" -v candidates="$work/candidates" '
  BEGIN {
    while ((getline l < direct) > 0) is_direct[l] = 1
    while ((getline l < provided) > 0) is_provided[l] = 1
    while ((getline l < essential) > 0) is_essential[l] = 1
    while ((getline l < owners) > 0) {
      i = index(l, ": /"); if (i == 0) continue
      # "libc6:amd64: /lib/...", or "a, b: /dir" when several packages own it
      path = substr(l, i + 2); pk = substr(l, 1, i - 1)
      gsub(/:[a-z0-9]+/, "", pk); gsub(/ /, "", pk)
      owner[path] = pk
    }
    while ((getline l < sysfiles) > 0) { split(l, f, "\t"); kind[f[2]] = f[1] }
    bad = 0
    while ((getline l < candidates) > 0) {
      n = split(l, c, "\t"); file = c[1]; pk = ""
      for (i = 2; i <= n && pk == ""; i++) if (c[i] in owner) pk = owner[c[i]]
      count[kind[file]]++
      if (pk == "") { unowned[file] = 1; bad = 1; continue }
      np = split(pk, alts, ","); ok = ""
      for (i = 1; i <= np; i++)
        if (alts[i] in is_direct || alts[i] in is_provided || alts[i] in is_essential) { ok = alts[i]; break }
      if (ok == "") { if (!(alts[1] in missing)) missing[alts[1]] = file; bad = 1; continue }
      used[ok]++
    }
    printf "Checked %d headers, %d CMake files, %d libraries and %d tools outside the source tree.\n",
      count["header"], count["cmake"], count["library"], count["tool"]
    m = 0; for (p in used) names[++m] = p
    for (i = 2; i <= m; i++) {
      v = names[i]
      for (j = i - 1; j >= 1 && names[j] > v; j--) names[j + 1] = names[j]
      names[j + 1] = v
    }
    printf "They come from %d packages; those the list names, with the files each gave:\n", m
    for (i = 1; i <= m; i++) if (names[i] in is_direct) printf "  %s (%d)\n", names[i], used[names[i]]
    line = "Pulled in by them:"
    for (i = 1; i <= m; i++) if (!(names[i] in is_direct) && names[i] in is_provided) line = line " " names[i]
    print line
    line = ""
    for (i = 1; i <= m; i++) if (!(names[i] in is_direct) && !(names[i] in is_provided)) line = line " " names[i]
    if (line != "") print "Essential (on every Debian system):" line
    for (p in missing) printf "MISSING from the package list: %s (owns %s)\n", p, missing[p]
    for (u in unowned) printf "NOT FROM A PACKAGE: %s\n", u
    exit bad
  }' | tee "$work/report"; then
  echo "check-packages: FAILED for $list: add the packages named above to it" >&2
  exit 1
fi
[ -z "$launcher" ] || echo "Not checked: the compiler launcher $launcher (chosen for this build folder, not by the project)."
echo "check-packages: every package the build used is provided by $list"

[ "$self_check" -eq 1 ] || exit 0
# A listed package may also be pulled in by another one; the first that is not makes the proof.
mapfile -t listed_used < <(sed -n 's/^  \([^ ]*\) ([0-9]*)$/\1/p' "$work/report")
for p in "${listed_used[@]}"; do
  grep -vxF "$p" "$list" >"$work/shorter-list"
  if out=$("${BASH_SOURCE[0]}" --list "$work/shorter-list" --build "$build" 2>&1); then
    continue
  fi
  if grep -q "^MISSING from the package list: $p " <<<"$out"; then
    echo "Self-check: a list without $p fails, naming it."
    exit 0
  fi
  echo "$out"
  echo "check-packages: self-check FAILED: a list without $p failed for another reason" >&2
  exit 1
done
echo "check-packages: self-check FAILED: no listed package could be left out" >&2
exit 1
