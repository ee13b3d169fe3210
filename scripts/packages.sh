# The Debian and Ubuntu packages each part of the project needs, in one
# place; the scripts source this and hand the lists they need to
# install-packages.sh.

# Allegro built from Debian's source for Linux (the default build, and
# its debugging configuration): the X11 extensions Debian's own build uses.
allegro_source_packages=(libx11-dev libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev)

# The demo itself: by default against the Allegro built here from
# Debian's source; with -DMAGIC_PINK_DEBIAN_ALLEGRO=ON against Debian's
# liballegro4-dev.
build_packages=(g++ make cmake pkg-config patch "${allegro_source_packages[@]}" liballegro4-dev)

# The test harness in build/: GoogleTest, Xlib, XTest and Xvfb. The
# no-X tests (label unit) and the screenshots need no more than this.
harness_packages=(libgtest-dev libx11-dev libxtst-dev xvfb)
# The key translation table (tests/x11_window): setxkbmap sets the
# server's layout, and localedef builds de_DE and fr_FR from locales'
# sources into a folder of the test's own.
harness_packages+=(x11-xkb-utils locales)

# The rest of the native tests: memcheck, and the real BMP writers.
memcheck_packages=(valgrind)
image_tool_packages=(imagemagick graphicsmagick python3-pil netpbm)
native_test_packages=("${memcheck_packages[@]}" "${image_tool_packages[@]}")

# The Windows builds: the MinGW-w64 cross compilers, one per
# architecture (see windows_compiler_package), and zip for the release.
windows_packages=(zip)
windows_compiler_package() { echo "g++-mingw-w64-${1//_/-}"; }

# The web build: emscripten (with its prebuilt C and C++ runtimes), and
# zip (windows_packages) for the release. The web tests drive Debian's
# Chromium and Firefox ESR with npm's puppeteer-core
# (tests/web/package-lock.json), which needs Node.js and npm (see
# web_node_packages), and WebKitGTK through Debian's WebKitWebDriver.
web_packages=(emscripten)
web_test_packages=(chromium firefox-esr webkit2gtk-driver)

# Node.js and npm, where the machine lacks them: a Node.js of another
# origin brings its own npm, and Debian's npm package conflicts with it.
web_node_packages() { command -v npm >/dev/null 2>&1 || echo nodejs npm; }

# Wine for the Windows tests; wine32 needs dpkg's i386 architecture.
wine_packages=(wine wine32:i386 wine64)
wine_architecture=i386

# scripts/run-tests.sh --busy: one busy process per core beside the run.
busy_packages=(stress-ng)

# scripts/benchmark.sh and scripts/fuzz.sh, beside the build packages.
benchmark_packages=(libbenchmark-dev)
fuzz_packages=(clang libclang-rt-dev)
