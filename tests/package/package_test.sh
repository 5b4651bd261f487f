#!/usr/bin/env bash
# The Debian package, end to end: builds it from this build with cpack, checks its contents,
# its dependencies, that its binaries are stripped and lintian's verdict, then installs it into
# a throwaway root (see install_test.sh), runs the installed viewer there and removes it again.
#
#   package_test.sh --build DIR --xwin XWIN --sample-sql SQL --make-db TOOL --work DIR
#
# Exit code 77 means skipped, with the reason on the last line.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2 ;;
    --xwin) xwin=$2 ;;
    --sample-sql) sample_sql=$2 ;;
    --make-db) make_db=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2 && exit 2 ;;
    esac
    shift 2
done

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root (./test runs as root)"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf appstreamcli desktop-file-validate \
    Xvfb sqlite3 unshare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (tools/packages.sh lists it)"
done

rm -rf "$work"
mkdir -p "$work/out"

echo "== Building the package (${SECONDS}s)"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
fi
deb=$(find "$work/out" -maxdepth 1 -name 'tableview_*.deb')
dbgsym=$(find "$work/out" -maxdepth 1 -name 'tableview-dbgsym_*.ddeb')
[ -f "$deb" ] || fail "cpack made no tableview_*.deb"
[ -f "$dbgsym" ] || fail "cpack made no tableview-dbgsym_*.ddeb"

echo "== Contents (${SECONDS}s)"
# Every file and link the package holds, as "path" or "path -> target"; directories aside.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +\./, ""); print }' |
    sort >"$work/contents"
cat "$work/contents"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
sort >"$work/expected" <<EOF
/usr/bin/tableview -> ../lib/tableview/tableview
/usr/lib/tableview/Connect.ini -> /etc/tableview/Connect.ini
/usr/lib/tableview/register-driver
/usr/lib/tableview/tableview
/usr/lib/$arch/odbc/libliteaccessodbc.so
/usr/share/applications/tableview.desktop
/usr/share/doc/tableview/changelog.gz
/usr/share/doc/tableview/copyright
/usr/share/icons/hicolor/16x16/apps/tableview.png
/usr/share/icons/hicolor/256x256/apps/tableview.png
/usr/share/icons/hicolor/32x32/apps/tableview.png
/usr/share/icons/hicolor/48x48/apps/tableview.png
/usr/share/icons/hicolor/scalable/apps/tableview.svg
/usr/share/man/man1/tableview.1.gz
/usr/share/metainfo/org.tableview.tableview.metainfo.xml
EOF
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than expected"

echo "== Control fields (${SECONDS}s)"
dpkg-deb -f "$deb" Package Version Architecture Depends
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libodbc2 libodbcinst2 libsqlite3-0 odbcinst qt6-qpa-plugins; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
! grep -Eq -- '-dev( |,|$)' <<<"$depends" || fail "Depends names a build package: $depends"
# The Description reads as packaging/CMakeLists.txt writes it, quotes and all, and like the
# manual page it names both kinds of database file the driver opens.
description=$(dpkg-deb -f "$deb" Description)
grep -Fq 'lists table "test" of the database' <<<"$description" ||
    fail "the Description does not read as written: $description"
manual=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/man/man1/tableview.1.gz |
    gzip -dc)
for text in description manual; do
    for kind in "Access files (.mdb, .accdb)" "SQLite-format database files"; do
        grep -Fq "$kind" <<<"${!text}" || fail "the $text does not name $kind"
    done
done
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" |
    tar -xOf - ./usr/share/doc/tableview/changelog.gz | gzip -dc | sed -n '1s/.*(\(.*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's first entry is $changelog_version, the package is $version"

echo "== Binaries are stripped, their symbols are in the dbgsym package (${SECONDS}s)"
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
for binary in usr/lib/tableview/tableview "usr/lib/$arch/odbc/libliteaccessodbc.so"; do
    sections=$(readelf -SW "$tree/$binary")
    ! grep -Eq ' \.(symtab|debug_info) ' <<<"$sections" || fail "$binary is not stripped"
    build_id=$(readelf -n "$tree/$binary" | sed -n 's/.*Build ID: //p')
    [ -n "$build_id" ] || fail "$binary has no build id"
    debug_file=/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
    dpkg-deb -c "$dbgsym" | grep -F "$debug_file" >/dev/null ||
        fail "the dbgsym package holds no symbols for $binary"
done
printf 'package %s bytes, installed %s KiB; driver %s bytes; viewer %s bytes; dbgsym %s bytes\n' \
    "$(stat -c %s "$deb")" "$(dpkg-deb -f "$deb" Installed-Size)" \
    "$(stat -c %s "$tree/usr/lib/$arch/odbc/libliteaccessodbc.so")" \
    "$(stat -c %s "$tree/usr/lib/tableview/tableview")" "$(stat -c %s "$dbgsym")"

echo "== Desktop entry and AppStream data, as installed (${SECONDS}s)"
desktop-file-validate "$tree/usr/share/applications/tableview.desktop" ||
    fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli rejects the installed tree"

echo "== lintian (${SECONDS}s)"
# The package has neither errors nor warnings (packaging/CMakeLists.txt lists the notes left),
# so a new warning fails here as an error does.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found faults"

echo "== Install, run and remove (${SECONDS}s)"
sqlite=$(command -v sqlite3)
SQLITE3=$sqlite "$make_db" "$sample_sql" "$work/sample.db"
args=(--deb "$deb" --xwin "$xwin" --database "$work/sample.db" --work "$work" --contents
      "$work/contents")
export SECONDS # the install step goes on counting the test's time
# A throwaway root: an overlay over this machine's own root, in a mount namespace of its own,
# so the installed packages are the same and everything written goes to a tmpfs that vanishes
# with the namespace (a tmpfs also works where the machine's root is an overlay itself).
mkdir -p "$work/layers" "$work/root"
if unshare -m --propagation private -- bash "$here/install_test.sh" --probe \
    --root "$work/root" --layers "$work/layers" 2>/dev/null; then
    exec unshare -m --propagation private -- bash "$here/install_test.sh" --root "$work/root" \
        --layers "$work/layers" "${args[@]}"
fi
# Where no overlay can be mounted, a throwaway CI machine may install into itself.
[ "${TV_PACKAGE_TEST_ON_HOST:-}" = 1 ] ||
    skip "cannot mount an overlay root here; TV_PACKAGE_TEST_ON_HOST=1 lets the test install" \
        "the package on this machine itself and remove it again"
exec bash "$here/install_test.sh" --root / "${args[@]}"
