# SPDX-License-Identifier: MIT
# Sourced by the scripts that build a Qt of their own from this Debian release's signed qt6-base
# source (scripts/qt-mingw.sh, scripts/qt-wasm.sh): the same version as this machine's
# qt6-base-dev, whose tools (moc, uic, rcc) the build uses. The source comes through a private apt
# configuration (its own lists and cache, deb-src lines signed by Debian's archive keyring), so
# the machine's sources stay as they are; what is built goes into a prefix in the cache whose
# name carries a key, built once per key and kept.
#
#   qt_source_find CACHE NAME   sets host_version, upstream, listing and dsc_line (what apt's
#                               signed index says of the source package)
#   qt_source_prefix OPTION...  prints CACHE/NAME-<version>-<key>, the key a checksum of the
#                               source's .dsc, the options and what comes on standard input (the
#                               toolchain, the compiler's version, patches)
#   qt_source_build PREFIX CMAKE-ARGUMENTS...
#                               builds into PREFIX unless done there, one build at a time per
#                               cache; calls qt_before_configure SOURCE-DIR first if defined

qt_source_find() {
  qt_cache=$1 qt_name=$2
  host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
  if [[ -z $host_version ]]; then
    echo "$qt_name: qt6-base-dev is not installed (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ -z $codename ]]; then
    echo "$qt_name: /etc/os-release names no Debian release" >&2
    exit 1
  fi
  local sandbox=()
  if [[ $(id -u) -eq 0 ]]; then
    sandbox=(-o APT::Sandbox::User=root) # the private directories are root's alone
  fi
  mkdir -p "$qt_cache"
  local aptdir=$qt_cache/apt-src
  mkdir -p "$aptdir"/lists/partial "$aptdir"/archives/partial
  cat >"$aptdir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $codename-security main
SOURCES
  apt_private=(
    "${sandbox[@]}"
    -o Dir::Etc::SourceList="$aptdir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir" -o Dir::Cache::Archives="$aptdir/archives"
    -o Dir::State::Status=/var/lib/dpkg/status -o Debug::NoLocking=true
  )
  listing=$(qt_source_uris || true)
  if [[ $listing != *.dsc* ]]; then
    apt-get "${apt_private[@]}" -qq update >&2
    listing=$(qt_source_uris)
  fi
  dsc_line=$(grep "\.dsc'" <<<"$listing")
  upstream=${host_version%%+*}
}

qt_source_uris() {
  apt-get "${apt_private[@]}" -qq source --print-uris "qt6-base=$host_version" 2>/dev/null
}

qt_source_prefix() {
  local key
  key=$( {
    echo "$dsc_line" | awk '{print $2, $3, $4}'
    printf '%s\n' "$@"
    cat
  } | sha256sum | cut -c1-12)
  echo "$qt_cache/$qt_name-$upstream-$key"
}

qt_source_build() {
  local prefix=$1 key=${1##*-}
  shift
  exec 9>"$qt_cache/$qt_name.lock"
  flock 9
  if [[ -f $prefix/.complete ]]; then
    exec 9>&-
    return 0
  fi
  rm -rf "$prefix"
  local work=$qt_cache/$qt_name-build-$key
  rm -rf "$work"
  mkdir -p "$work" "$prefix"
  # shellcheck disable=SC2064 # the folder of this build, now
  trap "rm -rf '$work'" EXIT
  local began=$SECONDS
  echo "$qt_name: building Qt $upstream into $prefix (once)" >&2
  (cd "$work" && apt-get "${apt_private[@]}" -qq source "qt6-base=$host_version" >"$work/source.log" 2>&1) || {
    cat "$work/source.log" >&2
    echo "$qt_name: could not fetch or unpack qt6-base $host_version" >&2
    exit 1
  }
  local src
  src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
  if declare -F qt_before_configure >/dev/null; then
    qt_before_configure "$src"
  fi
  local log=$work/build.log
  if ! {
    cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
      cmake --build "$work/build" --parallel "$(nproc)" &&
      cmake --install "$work/build"
  } >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$qt_name: the build failed; the whole log was $log (removed now)" >&2
    rm -rf "$prefix"
    exit 1
  fi
  local took=$((SECONDS - began))
  echo "$qt_name: built in $((took / 60)) min $((took % 60)) s, $(du -sh "$prefix" | cut -f1) installed" >&2
  echo "$listing" >"$prefix/.complete"
  exec 9>&-
}
