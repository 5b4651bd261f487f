# Installs the Debian packages this project needs, but only those that are missing.
# Sourced by ./run and ./test; runs apt-get as root, without questions.

# Packages needed to build and run the viewer and its driver (Xvfb runs it without a display).
TV_BUILD_PACKAGES=(g++ cmake make pkg-config libsqlite3-dev sqlite3 unixodbc unixodbc-dev odbcinst
                   qt6-base-dev qt6-qpa-plugins libx11-dev libxcb1-dev fonts-liberation xvfb
                   xauth)
# Packages needed only by the tests: GoogleTest, the third-party ODBC clients (isql, pyodbc with
# pandas, Perl's DBI with DBD::ODBC, PHP's odbc extension, R's RODBC, LibreOffice Base with the
# Python bridge that drives it headless, Qt's QODBC plugin; MDBTools' reader and driver as
# independent oracles), ICU as the reference for the case folding of names, clang with libFuzzer
# for the fuzz targets' smoke runs, a window manager and X tools for the end-to-end tests, and
# what the package test uses to build the Debian package (file, dpkg-dev) and to check it;
# clang-format checks the sources' formatting; zstd unpacks the large Access files the
# benchmarks read.
TV_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev python3 python3-pyodbc libqt6sql6-odbc
                  python3-pandas libdbd-odbc-perl php-cli php-odbc r-cran-rodbc
                  libreoffice-base python3-uno
                  xdotool mdbtools odbc-mdbtools libicu-dev zstd
                  clang libclang-rt-14-dev libfuzzer-14-dev
                  openbox x11-utils x11-xserver-utils
                  file dpkg-dev lintian desktop-file-utils appstream clang-format)

# Packages tools/fresh-machine needs to make a fresh Debian root and clone the project into it.
TV_FRESH_MACHINE_PACKAGES=(debootstrap git)

tv_ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "error: these packages are missing and only root can install them: ${missing[*]}" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
