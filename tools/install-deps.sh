#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test, and
# nothing when they are all there already.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libpq-dev postgresql-15 libboost-dev zlib1g-dev libicu-dev
  fonts-dejavu-core
  clang libclang-rt-14-dev
)
# Installing: the font lookup and the validators of the desktop entry and
# the metainfo.
packages+=(libfontconfig-dev desktop-file-utils appstream dpkg-dev file)
# The WebAssembly build (tools/build-web.sh) and node, which runs its
# verifier; Emscripten's optimiser needs acorn.
packages+=(emscripten node-acorn nodejs)
# The browser tests: Debian's chromium, driven by playwright-core from npm.
packages+=(chromium)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# A software X server for the window's frame benchmark.
packages+=(xvfb)
# The score server's test behind a reverse proxy runs the nginx
# configuration of docs/server.md.
packages+=(nginx-light)
# The Debian packages (debian/): debhelper builds them, lintian and
# hardening-check (devscripts) check them.
packages+=(debhelper lintian devscripts git)
# The tests of the installed programs (debian/tests) post a run with curl.
packages+=(curl)
# The game built for the browser, the zelvoro-web package: Emscripten, and
# the parser its optimiser needs; fonttools cuts the page's font down to the
# characters the game draws.
packages+=(emscripten node-acorn python3-fonttools)

# The browser tests' driver at the version of its lock file: playwright-core
# talks to Debian's chromium and downloads no browser of its own. From npm's
# cache when it has it; the registry is needed only the first time.
install_browser_driver() {
  local dir
  dir="$(cd "$(dirname "$0")/../tests/web" && pwd)"
  if [ ! -f "$dir/node_modules/playwright-core/package.json" ] ||
    [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund \
      --ignore-scripts >/dev/null) ||
      { echo "install-deps: npm ci in tests/web failed (playwright-core is fetched once from npm)" >&2; exit 1; }
  fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_browser_driver
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (an unattended upgrade, a second terminal) holds the lock
# for a while: wait for it, up to five minutes, rather than fail at once.
wait_lock=(-o DPkg::Lock::Timeout=300)
"${as_root[@]}" apt-get "${wait_lock[@]}" update -qq
"${as_root[@]}" apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_browser_driver
