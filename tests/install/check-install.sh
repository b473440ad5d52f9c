#!/bin/sh
# Installs the build into a temporary prefix, checks the layout, validates the
# desktop entry, AppStream metainfo and man page, starts the installed program
# (a virtual display), and builds and inspects the .deb.   usage: check-install.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/reelshelf-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/reelshelf \
         lib/reelshelf/Reelshelf lib/reelshelf/cores/Thumbforge lib/reelshelf/cores/thumbforge_image.so \
         lib/reelshelf/cores/MediaWorker \
         share/reelshelf/nodata.db share/reelshelf/manual.html share/reelshelf/error.jpg \
         share/reelshelf/Reelshelf.ico share/reelshelf/logo.png share/reelshelf/search_on.png \
         share/icons/hicolor/48x48/apps/reelshelf.png share/icons/hicolor/128x128/apps/reelshelf.png \
         share/icons/hicolor/256x256/apps/reelshelf.png share/icons/hicolor/scalable/apps/reelshelf.svg \
         share/applications/org.quillbrook.Reelshelf.desktop \
         share/metainfo/org.quillbrook.Reelshelf.metainfo.xml \
         share/man/man1/reelshelf.1 share/doc/reelshelf/copyright; do
  [ -e "$prefix/$f" ] || bad "missing $f"
done
for f in bin/reelshelf lib/reelshelf/Reelshelf lib/reelshelf/cores/Thumbforge lib/reelshelf/cores/MediaWorker; do
  [ -x "$prefix/$f" ] || bad "$f is not executable"
done
# Nothing but the program and cores/ in the program folder.
extra=$(cd "$prefix/lib/reelshelf" && find . -type f ! -name Reelshelf ! -path './cores/*')
[ -z "$extra" ] || bad "data left in lib/reelshelf: $extra"
for size in 48 128 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/reelshelf.png" | grep -q "$size x $size" ||
    bad "icon ${size}x${size} has another size"
done

desktop=$prefix/share/applications/org.quillbrook.Reelshelf.desktop
desktop-file-validate "$desktop" || bad "desktop-file-validate"
grep -qx 'Exec=reelshelf %f' "$desktop" || bad "Exec line"
grep -q '^StartupWMClass=' "$desktop" || bad "no StartupWMClass"
grep -q '^Keywords=' "$desktop" || bad "no Keywords"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quillbrook.Reelshelf.metainfo.xml" || bad "appstreamcli validate"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$prefix/share/man/man1/reelshelf.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || bad "man page: $warnings"

# The installed program starts from its launcher and finds its data files
# under share/: the template catalogue becomes the user's catalogue.
home=$work/home
mkdir -p "$home"
db=$home/Reelshelf/Reelshelf.db
env -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR HOME="$home" "$(dirname "$0")/../support/with-display" sh -c '
  "$1" & pid=$!
  for _ in $(seq 1 150); do [ -s "$2" ] && break; sleep 0.2; done
  sleep 1; kill "$pid"; wait "$pid" 2>/dev/null; true' sh "$prefix/bin/reelshelf" "$db"
tables=$(sqlite3 "$db" "SELECT group_concat(name) FROM sqlite_master WHERE type='table'" 2>&1) || true
echo "$tables" | grep -qi 'movie' || bad "installed program made no catalogue from its template: $tables"
grep -q '^Player1Path=' "$home/.config/Reelshelf/Reelshelf.conf" 2>/dev/null ||
  bad "no settings under ~/.config/Reelshelf with the first start's player"

# The Debian package, from its own install of the build.
pkgdir=$work/pkg
mkdir -p "$pkgdir"
(cd "$build" && cpack -G DEB -B "$pkgdir" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; bad "cpack"; }
deb=$(ls "$pkgdir"/*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
  bad "no .deb made"
else
  info=$(dpkg-deb --info "$deb")
  echo "$info" | grep -q '^ Package: reelshelf$' || bad "package name"
  depends=$(echo "$info" | sed -n 's/^ Depends: //p')
  echo "$depends" | grep -q 'libwx_gtk3u_core-3.2\|libwxgtk3.2' || bad "no computed library depends: $depends"
  echo "$depends" | grep -q 'libsqlite3' || bad "no sqlite depends: $depends"
  echo "$depends" | grep -q 'ffmpeg' || bad "ffmpeg not in Depends: $depends"
  echo "$depends" | grep -q 'xdg-utils' || bad "xdg-utils not in Depends: $depends"
  echo "$info" | grep -q '^ Recommends: .*mplayer' || bad "mplayer not recommended"
  contents=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/reelshelf ./usr/lib/reelshelf/Reelshelf ./usr/lib/reelshelf/cores/Thumbforge \
           ./usr/lib/reelshelf/cores/MediaWorker \
           ./usr/share/reelshelf/nodata.db \
           ./usr/share/applications/org.quillbrook.Reelshelf.desktop \
           ./usr/share/metainfo/org.quillbrook.Reelshelf.metainfo.xml ./usr/share/man/man1/reelshelf.1; do
    echo "$contents" | grep -q " $f\$" || bad "$f not in the package"
  done
fi

[ "$fail" -eq 0 ] && echo "install layout, validators and package: OK"
exit "$fail"
