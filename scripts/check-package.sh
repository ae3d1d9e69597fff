#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks what it holds: the
# program (which must start and name its version), the desktop entry, the icons and the
# metainfo, each valid for the desktop's own tools, and dependencies read from the libraries.
# Usage: scripts/check-package.sh <build folder>
set -euo pipefail

build=${1:?usage: $0 <build folder>}
cmake --build "$build" --target corvane corvane_icons >/dev/null
out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$(pwd)/package" >/dev/null)
debs=("$out"/corvane_*.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || { echo "check-package: no package in $out" >&2; exit 1; }

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

info=$(dpkg-deb --info "$deb")
field() { sed -n "s/^ $1: //p" <<<"$info"; }
version=$(sed -n 's/.*kVersion = "\([0-9.]*\)".*/\1/p' src/app/version.h)
[[ "$(field Package)" == corvane ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Section)" == net ]] || fail "Section is '$(field Section)'"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
depends=$(field Depends)
for lib in libc6 libssh-4 libsdl2-2.0-0 libsqlite3-0; do
  [[ "$depends" == *"$lib "* || "$depends" == *"$lib," || "$depends" == *"$lib" ]] ||
    fail "Depends lacks $lib: '$depends'"
done

desktop=usr/share/applications/dev.corvane.Corvane.desktop
metainfo=usr/share/metainfo/dev.corvane.Corvane.metainfo.xml
expected=(usr/bin/corvane "$desktop" "$metainfo"
  usr/share/icons/hicolor/scalable/apps/corvane.svg)
sizes=(16 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/corvane.png")
done
contents=$(dpkg-deb --contents "$deb")
for path in "${expected[@]}"; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate --no-hints "$root/$desktop" || fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net "$root/$metainfo" >/dev/null ||
  fail "appstreamcli refused the metainfo: $(appstreamcli validate --no-net "$root/$metainfo")"
grep -q "<release version=\"$version\"" "$root/$metainfo" ||
  fail "the metainfo has no release entry for $version"
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/corvane.png"
  # The width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ "$width" == "$size" && "$height" == "$size" ]] || fail "$png is ${width}x${height}"
done
ran=$("$root/usr/bin/corvane" --version) || fail "the packaged program did not run"
[[ "$ran" == *"$version"* ]] || fail "the packaged program says '$ran'"

[[ $failures -eq 0 ]] || exit 1
echo "check-package: $deb ($(du -h "$deb" | cut -f1)) is complete"
