#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Debian root for another processor, to build the window against and run it from under QEMU:
# Qt 6 for that architecture with what it needs, the C and C++ libraries and headers, and what
# the package depends on at run time (its font, Qt's German texts, the X11 platform plugin).
#
#   scripts/cross-sysroot.sh ARCH DIR        e.g. arm64 build/sysroot-arm64
#
# Nothing of this machine's package management is touched: apt runs with a state, a cache and a
# dpkg status of its own in a temporary directory, reads this machine's package sources and
# trusted keys (so the downloads are verified against the signed index, from the mirror this
# machine uses), resolves the dependencies for ARCH alone and only downloads. The packages are
# unpacked with dpkg-deb into DIR, a merged-/usr layout as Debian 12 has, their absolute symbolic
# links made relative so that they stay inside DIR. DIR/var/lib/dpkg is a dpkg database of the
# unpacked packages (their control fields, shlibs and symbols files, and their file lists with
# DIR's prefix), so that dpkg-shlibdeps can name the packages the program's libraries come from.
# Nothing happens when DIR already holds the same list of packages for ARCH.
set -euo pipefail

arch=${1:?usage: cross-sysroot.sh ARCH DIR}
dir=$(realpath -m "${2:?usage: cross-sysroot.sh ARCH DIR}")
# The C++ library of the GCC that Debian's cross compilers are, which is the release's default
# (12 on Debian 12, 14 on Debian 13).
gcc_major=$(g++ -dumpversion | cut -d. -f1)
packages=(
  # to build: Qt's widgets with its CMake files, the C and C++ libraries and headers
  qt6-base-dev libc6-dev "libstdc++-$gcc_major-dev"
  # to run: the X11 platform plugin and what the package depends on besides the libraries
  qt6-qpa-plugins fonts-liberation2 qt6-translations-l10n
)
want="$arch ${packages[*]}"
if [[ -f $dir/.complete && $(cat "$dir/.complete") == "$want" ]]; then
  echo "cross-sysroot: $dir is complete"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/preferences.d"
: >"$work/state/status"
apt_options=(
  -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
  -o "Dir::State=$work/state" -o "Dir::State::status=$work/state/status"
  -o "Dir::Cache=$work/cache"
  -o "Dir::Etc::Preferences=$work/preferences" -o "Dir::Etc::PreferencesParts=$work/preferences.d"
  -o APT::Install-Recommends=false
  # Its state is its own: it need not wait for, nor take, this machine's apt and dpkg locks
  # while a colleague's install holds them.
  -o Debug::NoLocking=true
)
if [[ $(id -u) -eq 0 ]]; then
  apt_options+=(-o APT::Sandbox::User=root) # the private directories are root's alone
fi
apt-get "${apt_options[@]}" update -qq
# With an empty status nothing counts as installed: every dependency down to the C library.
apt-get "${apt_options[@]}" install -qq -y --download-only "${packages[@]}" >/dev/null
debs=("$work"/cache/archives/*.deb)
echo "cross-sysroot: ${#debs[@]} packages for $arch, $(du -sh "$work/cache/archives" | cut -f1)"

rm -rf "$dir"
mkdir -p "$dir/usr/bin" "$dir/usr/sbin" "$dir/usr/lib" "$dir/var/lib/dpkg/info"
for top in bin sbin lib; do
  ln -s "usr/$top" "$dir/$top"
done
admin=$dir/var/lib/dpkg
echo "$arch" >"$admin/arch"
echo 1 >"$admin/info/format" # file lists of Multi-Arch: same packages under "name:arch"
for deb in "${debs[@]}"; do
  # Packages that are co-installable across architectures keep their files under "name:arch".
  name=$(dpkg-deb -f "$deb" Package)
  if [[ $(dpkg-deb -f "$deb" Multi-Arch) == same ]]; then
    name=$name:$(dpkg-deb -f "$deb" Architecture)
  fi
  # --keep-directory-symlink: /lib and /bin stay links into /usr, as on a merged-/usr system.
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$dir"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e "s|^\./|$dir/|" -e 's|/$||' -e '/^\.$/d' \
    >"$admin/info/$name.list"
  dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" --wildcards './shlibs' './symbols' \
    2>/dev/null || true
  for control in shlibs symbols; do
    if [[ -f $work/$control ]]; then
      mv "$work/$control" "$admin/info/$name.$control"
    fi
  done
  {
    echo "Package: $(dpkg-deb -f "$deb" Package)"
    echo "Status: install ok installed"
    dpkg-deb -f "$deb" | grep -v '^Package:'
    echo
  } >>"$admin/status"
done
# An absolute link would lead out of the root, to this machine's files of the same name.
find "$dir" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$(readlink "$link")")" "$link"
done
echo "$want" >"$dir/.complete"
echo "cross-sysroot: $dir ($(du -sh "$dir" | cut -f1))"
