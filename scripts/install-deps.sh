#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail
PKGS=(cmake ninja-build g++ ccache python3 pkg-config
      qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
      tdsodbc unixodbc-dev libsqlite3-dev libpq-dev
      postgresql postgresql-contrib
      googletest libgtest-dev libgmock-dev libbenchmark-dev
      zlib1g-dev libjpeg62-turbo-dev libpcre2-dev
      libsodium-dev libzip-dev libxlsxwriter-dev)
# A faster linker (CMake takes it when it is there) and the build-cost
# script's per-unit timing.
PKGS+=(mold time)
# The program's screenshot test: a virtual display, a scripted keyboard, a window dump.
PKGS+=(xvfb xauth xdotool x11-apps)
# The report layer: "Arial" is met by the metric-compatible Liberation Sans;
# the PDF checks read pages with pdftotext and pdftoppm.
PKGS+=(fonts-liberation2 poppler-utils)
# The data export's XLSX workbooks.
PKGS+=(libxlsxwriter-dev)
# E-mail over SMTP; the tests' mail server speaks TLS on a certificate made with openssl.
PKGS+=(libcurl4-openssl-dev libssl-dev openssl)
# The demo databases are looked into with the sqlite3 shell.
PKGS+=(sqlite3)
# Dot-matrix prints go to the printer queues raw, through CUPS; the tests
# send one through a scheduler of their own (cupsd).
PKGS+=(libcups2-dev cups)
# Qt's own dialogs (file chooser, printer set-up, colour chooser) in Italian.
PKGS+=(qt6-translations-l10n)
# Translation workbooks in the Excel 97-2003 format.
PKGS+=(libfreexl-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" = "0" ] || SUDO=sudo
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
