#!/usr/bin/env bash
# Installs the package into a root, runs the installed viewer there, removes the package and
# checks that nothing of it is left. Called by package_test.sh, either
#   - in a mount namespace of its own, with --root an empty folder on which it mounts an overlay
#     of this machine's root, whose changes go to a tmpfs mounted on --layers (--probe: only
#     mount them, to see whether that works here), or
#   - with --root /, on a throwaway machine: the machine's odbcinst.ini is put back at the end.
#
# It checks that
#   - apt installs the package and its postinst registers the driver under the Access driver's
#     name, once, however often the package is installed;
#   - the installed viewer, started as the desktop entry does, opens a database and closes
#     with code 0;
#   - apt remove takes every file and the registration away again, and leaves odbcinst.ini as
#     it was;
#   - another driver registered under the same name is kept, through install and removal.
set -euo pipefail

while [ $# -gt 0 ]; do
    case $1 in
    --root) root=$2 ;;
    --layers) layers=$2 ;;
    --probe) probe=1 && shift && continue ;;
    --deb) deb=$2 ;;
    --xwin) xwin=$2 ;;
    --database) database=$2 ;;
    --work) work=$2 ;;
    --contents) contents=$2 ;;
    *) echo "unknown argument $1" >&2 && exit 2 ;;
    esac
    shift 2
done

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
skip() {
    echo "SKIPPED: $*"
    exit 77
}

name='Microsoft Access Driver (*.mdb, *.accdb)'
driver=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/odbc/libliteaccessodbc.so
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export DEBIAN_FRONTEND=noninteractive
unset ODBCSYSINI ODBCINSTINI

if [ "$root" = / ]; then
    prefix=
    in_root() { "$@"; }
else
    prefix=$root
    upper=$layers/upper
    mount -t tmpfs tableview-package-test "$layers"
    mkdir "$upper" "$layers/work"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$layers/work" "$root"
    [ -z "${probe:-}" ] || exit 0
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    in_root() { chroot "$root" "$@"; }
fi

ini=$(in_root odbcinst -j | sed -n 's/^DRIVERS\.*: //p')
[ -n "$ini" ] || fail "odbcinst does not say where it keeps its drivers"
registered() { in_root odbcinst -q -d | grep -xF "[$name]" >/dev/null; }
registered_driver() { in_root odbcinst -q -d -n "$name" | sed -n 's/^Driver=//p'; }
# Whether dpkg knows the package in any state, "config-files" (removed, not purged) included.
# shellcheck disable=SC2016 # ${Status} is dpkg-query's field, not a shell variable
known() {
    local status
    status=$(in_root dpkg-query -W -f='${Status}' tableview 2>/dev/null) || true
    [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]
}

if [ -z "$prefix" ]; then
    known && skip "dpkg knows tableview on this machine; the test will not replace it"
    registered && skip "\"$name\" is registered on this machine; the test will not change that"
    [ -e /etc/tableview ] && skip "/etc/tableview exists here; the test will not touch it"
fi

# A folder inside the root for what the test hands in; $t is its name as seen from inside.
staging=$(mktemp -d "$prefix/tmp/tableview-package.XXXXXX")
t=${staging#"$prefix"}
cp "$deb" "$xwin" "$database" "$(dirname "$0")/run_installed_viewer.sh" "$staging/"
package=$t/$(basename "$deb")

if [ -z "$prefix" ]; then
    cp -p "$prefix$ini" "$staging/odbcinst.ini.saved"
    cleanup() {
        known && dpkg --purge tableview >/dev/null
        cp -p "$staging/odbcinst.ini.saved" "$ini"
        rm -rf /etc/tableview "$staging"
    }
    trap cleanup EXIT
else
    # The root is a throwaway copy: a name registered on the machine is taken off here only.
    tries=0
    while registered && [ $tries -lt 100 ]; do
        in_root odbcinst -u -d -n "$name" -v
        tries=$((tries + 1))
    done
    ! registered || fail "cannot take \"$name\" off the throwaway root's registrations"
fi
cp "$prefix$ini" "$staging/before.ini"

echo "-- apt install (${SECONDS}s)"
in_root apt-get install -y -q --no-install-recommends "$package" >"$staging/apt.log" 2>&1 ||
    { cat "$staging/apt.log"; fail "apt-get could not install the package"; }
registered || fail "odbcinst -q -d does not list the driver after installing"
[ "$(registered_driver)" = "$driver" ] || fail "the driver is registered as $(registered_driver)"

echo "-- installed again (${SECONDS}s)"
in_root dpkg -i "$package" >/dev/null
[ "$(grep -cxF "[$name]" "$prefix$ini")" = 1 ] || fail "the driver is registered twice"
in_root odbcinst -q -d -n "$name" | grep -x 'UsageCount=1' >/dev/null ||
    fail "a second install raised the usage count"

echo "-- the installed viewer (${SECONDS}s)"
mkdir -p "$prefix/etc/tableview"
printf '[Database]\r\nMyDatabase=%s\r\n' "$t/$(basename "$database")" \
    >"$prefix/etc/tableview/Connect.ini"
if ! in_root env -i PATH="$PATH" HOME=/root bash "$t/run_installed_viewer.sh" "$t"; then
    cp "$staging"/*.png "$staging"/*.log "$work/" 2>/dev/null || true
    fail "the installed viewer failed; its log and a screenshot are in $work"
fi
cp "$staging/installed-viewer.png" "$work/"
rm -r "$prefix/etc/tableview"

echo "-- apt remove (${SECONDS}s)"
in_root apt-get remove -y -q tableview >"$staging/apt.log" 2>&1 ||
    { cat "$staging/apt.log"; fail "apt-get could not remove the package"; }
known && fail "dpkg still knows the package after removing it (apt remove must leave nothing)"
! registered || fail "odbcinst -q -d still lists the driver after removing"
cmp "$staging/before.ini" "$prefix$ini" || fail "removing did not restore $ini"
while read -r line; do
    path=${line%% -> *}
    [ -e "$prefix$path" ] || [ -L "$prefix$path" ] && fail "$path is left after removing"
done <"$contents"
for folder in /usr/lib/tableview /usr/share/doc/tableview; do
    [ -e "$prefix$folder" ] && fail "$folder is left after removing"
done
if [ -n "$prefix" ]; then
    # Whatever the install and removal changed in the root is in the overlay's upper folder.
    # Only dpkg's and apt's own records and caches may differ from the machine's files, and
    # odbcinst.ini, compared above with its state before the install.
    left=$(cd "$upper" && find . ! -type d | sed 's|^\.||' | grep -vxF "$ini" | grep -Ev \
        '^/(var/lib/dpkg|var/lib/apt|var/cache|var/log|tmp|root)/' | while read -r path; do
        cmp -s "$upper$path" "$path" 2>/dev/null || echo "$path"
    done)
    [ -z "$left" ] || fail "removing left changes behind: $left"
fi

echo "-- another driver under the same name is kept (${SECONDS}s)"
printf '[%s]\nDescription=MDBTools\nDriver=libmdbodbc.so\nFileUsage=1\n' "$name" |
    in_root odbcinst -i -d -r -v
cp "$prefix$ini" "$staging/before.ini"
in_root dpkg -i "$package" >"$staging/dpkg.log" 2>&1
grep -q 'already registered' "$staging/dpkg.log" || fail "the postinst did not tell the user"
[ "$(registered_driver)" = libmdbodbc.so ] || fail "installing replaced the other driver"
in_root apt-get remove -y -q tableview >/dev/null 2>&1
cmp "$staging/before.ini" "$prefix$ini" || fail "removing changed the other driver's entry"
echo "PASSED"
