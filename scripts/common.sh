# Shared by run.sh and test.sh: package installation, configure and build.
# Sourced, not run.

VEXA3_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vexa3_log() { printf '== %s\n' "$*" >&2; }

vexa3_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    vexa3_log "need root for: $*"; return 1; fi
}

# vexa3_install_packages FILE...: apt-get update, then install every package the files list.
vexa3_install_packages() {
  local pkgs
  VEXA3_PACKAGE_LISTS=("$@")
  pkgs=$(cat "$@" | sed -e 's/#.*//' | tr -s ' \t\n' '\n' | grep -v '^$' | sort -u | tr '\n' ' ')
  if [ -n "${VEXA3_SKIP_APT:-}" ]; then
    vexa3_log "VEXA3_SKIP_APT set: not installing packages"
    return 0
  fi
  vexa3_log "installing packages"
  export DEBIAN_FRONTEND=noninteractive
  vexa3_as_root apt-get update -qq || return 1
  # shellcheck disable=SC2086
  vexa3_as_root apt-get install -y -qq --no-install-recommends $pkgs >/dev/null || return 1
}

# vexa3_ensure_locale NAME: the locale (e.g. ru_RU.UTF-8) is generated, for the suite runs
# under it as under C; a machine without it gets it made from the locales package's data.
vexa3_ensure_locale() {
  local name=$1 short
  short=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
  if locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qx "$short"; then return 0; fi
  if [ -n "${VEXA3_SKIP_APT:-}" ]; then
    vexa3_log "VEXA3_SKIP_APT set: locale $name not generated"
    return 0
  fi
  vexa3_log "generating locale $name"
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    vexa3_as_root sed -i "s/^# *\(${name//./\\.} UTF-8\)/\1/" /etc/locale.gen || return 1
    grep -q "^${name//./\\.} UTF-8" /etc/locale.gen || echo "$name UTF-8" | vexa3_as_root tee -a /etc/locale.gen >/dev/null
    vexa3_as_root locale-gen >/dev/null || return 1
  else
    vexa3_as_root localedef -i "${name%%.*}" -f UTF-8 "$name" || return 1
  fi
}

# vexa3_build DIR [cmake args...]: configure (once) and build into DIR.
vexa3_build() {
  local dir=$1; shift
  export CCACHE_DIR=${CCACHE_DIR:-/var/cache/vexa3-ccache}
  mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/vexa3-ccache"
  export CCACHE_BASEDIR="$VEXA3_ROOT"
  export CCACHE_NOHASHDIR=1
  vexa3_log "configuring $dir"
  cmake -S "$VEXA3_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || return 1
  # What configure found must come from the package lists, or a fresh machine fails.
  "$VEXA3_ROOT/scripts/check_packages.sh" "$dir" "${VEXA3_PACKAGE_LISTS[@]:-$VEXA3_ROOT/scripts/packages.txt}" || return 1
  vexa3_log "building $dir"
  # VEXA3_TARGETS names what to build (the program alone needs no tests); default: all.
  local targets=()
  [ -n "${VEXA3_TARGETS:-}" ] && read -r -a targets <<<"$VEXA3_TARGETS" && targets=(--target "${targets[@]}")
  cmake --build "$dir" --parallel "${VEXA3_JOBS:-$(nproc)}" "${targets[@]}" || return 1
}
