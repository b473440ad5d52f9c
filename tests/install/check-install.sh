#!/bin/sh
# Installs the build into a temporary prefix, checks the layout, validates the
# desktop entry, AppStream metainfo and man page, starts the installed program
# (a virtual display), and builds the .deb, inspects it and runs lintian on it.
#   usage: check-install.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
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
         share/icons/hicolor/scalable/apps/org.quillbrook.Reelshelf.svg \
         share/icons/hicolor/symbolic/apps/org.quillbrook.Reelshelf-symbolic.svg \
         share/applications/org.quillbrook.Reelshelf.desktop \
         share/metainfo/org.quillbrook.Reelshelf.metainfo.xml share/reelshelf/screenshots/main.png \
         share/man/man1/reelshelf.1.gz share/doc/reelshelf/copyright share/doc/reelshelf/changelog.Debian.gz; do
  [ -e "$prefix/$f" ] || bad "missing $f"
done
for f in bin/reelshelf lib/reelshelf/Reelshelf lib/reelshelf/cores/Thumbforge lib/reelshelf/cores/MediaWorker; do
  [ -x "$prefix/$f" ] || bad "$f is not executable"
done
# Nothing but the program and cores/ in the program folder.
extra=$(cd "$prefix/lib/reelshelf" && find . -type f ! -name Reelshelf ! -path './cores/*')
[ -z "$extra" ] || bad "data left in lib/reelshelf: $extra"
# Every icon size is the one drawing: a fresh rendering of the scalable icon
# matches it (data/icons/render makes them); the symbolic icon has one colour.
svg=$prefix/share/icons/hicolor/scalable/apps/org.quillbrook.Reelshelf.svg
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/org.quillbrook.Reelshelf.png
  if ! file "$png" | grep -q "$size x $size"; then
    bad "icon ${size}x${size} is missing or has another size"
    continue
  fi
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/icon.png"
  differ=$(compare -metric AE -fuzz 2% "$png" "$work/icon.png" null: 2>&1) || true
  [ "$differ" = 0 ] || bad "icon ${size}x${size} is not the scalable drawing ($differ pixels differ): run data/icons/render"
done
colours=$(grep -o '#[0-9a-fA-F]\{3,6\}\b' "$prefix/share/icons/hicolor/symbolic/apps/org.quillbrook.Reelshelf-symbolic.svg" | sort -u | wc -l)
[ "$colours" -eq 1 ] || bad "symbolic icon has $colours colours"
extra=$(find "$prefix/share/icons" -type f ! -name 'org.quillbrook.Reelshelf.*' ! -name 'org.quillbrook.Reelshelf-symbolic.svg')
[ -z "$extra" ] || bad "icons under another name: $extra"

desktop=$prefix/share/applications/org.quillbrook.Reelshelf.desktop
desktop-file-validate "$desktop" || bad "desktop-file-validate"
grep -qx 'Exec=reelshelf %f' "$desktop" || bad "Exec line"
grep -qx 'Name=Reelshelf' "$desktop" || bad "Name is not Reelshelf"
grep -qx 'Icon=org.quillbrook.Reelshelf' "$desktop" || bad "Icon line"
grep -q '^MimeType=.*inode/directory;' "$desktop" || bad "not offered for folders (MimeType)"
grep -q '^StartupWMClass=' "$desktop" || bad "no StartupWMClass"
grep -q '^Keywords=' "$desktop" || bad "no Keywords"
metainfo=$prefix/share/metainfo/org.quillbrook.Reelshelf.metainfo.xml
appstreamcli validate --no-net "$metainfo" || bad "appstreamcli validate"
grep -q '<name>Reelshelf</name>' "$metainfo" || bad "metainfo name is not Reelshelf"
grep -q "<release version=\"$(sed -n 's/^project(Reelshelf VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")\"" "$metainfo" ||
  bad "metainfo has no release of this version"
grep -q '<screenshot type="default">' "$metainfo" || bad "metainfo has no screenshot"
size=$(identify -format '%wx%h' "$prefix/share/reelshelf/screenshots/main.png" 2>/dev/null) || size=none
grep -q "width=\"${size%x*}\" height=\"${size#*x}\"" "$metainfo" || bad "screenshot size $size is not the metainfo's"
man=$prefix/share/man/man1/reelshelf.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || bad "man page: $warnings"
# Every long option the program lists is in the man page.
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E ascii -l "$man" 2>/dev/null | col -b)
options=$("$prefix/bin/reelshelf" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || bad "no long options in --help"
for option in $options; do
  echo "$page" | grep -q -- "$option\b" || bad "man page does not know $option"
done
for section in OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  echo "$page" | grep -qx "$section" || bad "man page has no $section"
done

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

# The desktop entry on a folder ("Open with Reelshelf"), launched as a desktop
# does: the folder, spaces and all, reaches the program as its one argument.
folder="$work/My films (2026)"
mkdir -p "$folder" "$work/home-open"
env -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR HOME="$work/home-open" PATH="$prefix/bin:$PATH" \
    "$(dirname "$0")/../support/with-display" sh -c '
  gio launch "$1" "$2" >/dev/null 2>&1 || echo "gio launch failed" > "$4"
  exe=$(readlink -f "$3/lib/reelshelf/Reelshelf")
  pid=""
  for _ in $(seq 1 100); do
    for p in $(pgrep -f -- "$3/"); do
      [ "$(readlink -f "/proc/$p/exe")" = "$exe" ] && pid=$p
    done
    [ -n "$pid" ] && break
    sleep 0.1
  done
  if [ -n "$pid" ]; then
    # The arguments after the program name.
    tr "\0" "\n" < "/proc/$pid/cmdline" | tail -n +2 > "$4"
    sleep 1; kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  fi
  true' sh "$desktop" "$folder" "$prefix" "$work/cmdline"
args=$(cat "$work/cmdline" 2>/dev/null) || args="(the program did not start)"
[ "$args" = "$folder" ] || bad "the desktop entry on a folder gave the program: $args"

# The launcher adds nothing to the environment that the program's children
# (tools, players, the browser) inherit: an update's probe records its own.
tools=$work/tools
movies=$work/movies
mkdir -p "$tools" "$movies" "$work/home-env"
printf '#!/bin/sh\nenv > "%s"\nexit 1\n' "$work/child-env" > "$tools/ffmpeg"
chmod +x "$tools/ffmpeg"
head -c 4096 /dev/urandom > "$movies/clip.mp4"
run_clean() {
  env -u GLIBC_TUNABLES -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR HOME="$work/home-env" PATH="$tools:$PATH" \
      REELSHELF_MEDIA_WORKER=off RS_CHILD_MARK=1 "$prefix/bin/reelshelf" "$@" >/dev/null 2>&1 || true
}
run_clean --add-watch "$movies"
run_clean --update
if ! grep -q '^RS_CHILD_MARK=1$' "$work/child-env" 2>/dev/null; then
  bad "the update started no ffmpeg"
elif grep -q '^GLIBC_TUNABLES=' "$work/child-env"; then
  bad "a child of the program inherits $(grep '^GLIBC_TUNABLES=' "$work/child-env")"
fi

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
  echo "$depends" | grep -q 'libavformat' || bad "no libav depends for the media worker: $depends"
  echo "$info" | grep -q '^ Version: .*-1$' || bad "not the first Debian revision: $(echo "$info" | grep Version)"
  version=$(echo "$info" | sed -n 's/^ Version: //p')
  changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/reelshelf/changelog.Debian.gz | gzip -dc |
              dpkg-parsechangelog -l - -S Version 2>&1) || true
  [ "$changelog" = "$version" ] || bad "changelog.Debian names $changelog, the package is $version"
  echo "$info" | grep -q 'media worker' || bad "the description does not name the media worker"
  contents=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/reelshelf ./usr/lib/reelshelf/Reelshelf ./usr/lib/reelshelf/cores/Thumbforge \
           ./usr/lib/reelshelf/cores/MediaWorker \
           ./usr/share/reelshelf/nodata.db \
           ./usr/share/applications/org.quillbrook.Reelshelf.desktop \
           ./usr/share/metainfo/org.quillbrook.Reelshelf.metainfo.xml ./usr/share/man/man1/reelshelf.1.gz \
           ./usr/share/doc/reelshelf/changelog.Debian.gz; do
    echo "$contents" | grep -q " $f\$" || bad "$f not in the package"
  done

  # The packaged programs carry Debian's hardening: PIE, full RELRO (relro and
  # bind-now), the stack protector and fortified functions.
  root=$work/deb-root
  dpkg-deb -x "$deb" "$root"
  for f in usr/lib/reelshelf/Reelshelf usr/lib/reelshelf/cores/Thumbforge usr/lib/reelshelf/cores/MediaWorker \
           usr/lib/reelshelf/cores/thumbforge_image.so; do
    elf=$root/$f
    readelf -lW "$elf" | grep -q GNU_RELRO || bad "$f: no RELRO"
    readelf -dW "$elf" | grep -q 'BIND_NOW\|FLAGS.*NOW' || bad "$f: no BIND_NOW"
    readelf -sW --dyn-syms "$elf" | grep -q '__stack_chk_fail' || bad "$f: no stack protector"
    case $f in
      *.so) ;;
      *) readelf -dW "$elf" | grep -q 'FLAGS_1.*PIE' || bad "$f: not PIE"
         readelf -sW --dyn-syms "$elf" | grep -q '__[a-z]*_chk@' || bad "$f: no fortified functions" ;;
    esac
  done

  # What a Debian packager checks first: no lintian error.
  lintian --fail-on error --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1 ||
    bad "lintian: $(grep '^E:' "$work/lintian.log" || cat "$work/lintian.log")"
fi

[ "$fail" -eq 0 ] && echo "install layout, validators and package: OK"
exit "$fail"
