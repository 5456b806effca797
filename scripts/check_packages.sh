#!/usr/bin/env bash
# check_packages.sh BUILD_DIR LIST...
# Fails when a CMake package config that the configure step loaded (a <Name>_DIR
# entry of BUILD_DIR/CMakeCache.txt) belongs to a Debian package that none of the
# package lists names, directly or as a hard dependency (Depends, Pre-Depends;
# Recommends are not installed by the install step). A machine where such a
# package was once installed by hand would hide the fault from everyone else.
set -euo pipefail

build=$1; shift
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "check_packages: no $cache" >&2; exit 1; }
if ! command -v dpkg-query >/dev/null; then
  echo "check_packages: no dpkg here, package lists not checked" >&2
  exit 0
fi

# The config file of every package config the cache names.
configs=()
while IFS='=' read -r key dir; do
  name=${key%%_DIR:*}
  [ -d "$dir" ] || continue
  for f in "$dir/${name}Config.cmake" "$dir/${name,,}-config.cmake"; do
    if [ -f "$f" ]; then configs+=("$f"); break; fi
  done
done < <(grep -E '^[A-Za-z0-9_.+-]+_DIR:PATH=' "$cache")
[ ${#configs[@]} -gt 0 ] || exit 0

listed=$(cat "$@" | sed -e 's/#.*//' | tr -s ' \t\n' '\n' | grep -v '^$' | sort -u)

# Owners of the config files, "package[:arch][, ...]: path" per line; a file that
# no line names belongs to no package. One dpkg call keeps the check to a moment.
owned=$(dpkg -S "${configs[@]}" 2>/dev/null || true)
files=$(printf '%s\n' "${configs[@]}")

# Every installed package with what it provides and what it hard-depends on, then the
# closure of the listed packages over Depends and Pre-Depends (any installed
# alternative of "a | b", and the packages that provide a virtual name).
dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\n' |
  awk -F'\t' -v listed="$listed" -v owned="$owned" -v files="$files" '
    function clean(s) { sub(/\(.*\)/, "", s); sub(/:[a-z0-9]+$/, "", s); gsub(/[ \t]/, "", s); return s }
    $1 ~ /^.i/ {
      pkg = $2; installed[pkg] = 1
      n = split($3, pv, ","); for (i = 1; i <= n; i++) { v = clean(pv[i]); if (v != "") providers[v] = providers[v] " " pkg }
      deps[pkg] = $4
    }
    END {
      n = split(listed, l, "\n"); q = 0
      for (i = 1; i <= n; i++) if (l[i] != "") { want[l[i]] = 1; queue[++q] = l[i] }
      for (h = 1; h <= q; h++) {
        name = queue[h]
        if (name in seen) continue
        seen[name] = 1
        if (name in providers) { m = split(providers[name], pp, " "); for (j = 1; j <= m; j++) queue[++q] = pp[j] }
        if (!(name in installed)) continue
        allowed[name] = 1
        m = split(deps[name], dd, ",")
        for (j = 1; j <= m; j++) {
          k = split(dd[j], alt, "|")
          for (a = 1; a <= k; a++) { d = clean(alt[a]); if (d != "") queue[++q] = d }
        }
      }
      m = split(owned, ow, "\n")
      for (j = 1; j <= m; j++) {
        i = index(ow[j], ": "); if (i == 0) continue
        p = substr(ow[j], 1, i - 1); sub(/,.*/, "", p); sub(/:.*/, "", p)
        owner[substr(ow[j], i + 2)] = p
      }
      bad = 0
      m = split(files, ff, "\n")
      for (j = 1; j <= m; j++) {
        f = ff[j]; if (f == "") continue
        if (!(f in owner)) {
          printf "check_packages: %s belongs to no Debian package; the build must use packaged CMake configs\n", f > "/dev/stderr"; bad = 1
        } else if (!(owner[f] in allowed)) {
          printf "check_packages: the build loads %s from package %s, which the package lists do not bring; add %s to scripts/packages.txt\n", f, owner[f], owner[f] > "/dev/stderr"; bad = 1
        }
      }
      exit bad
    }'
