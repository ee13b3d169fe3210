#!/usr/bin/env bash
# Fetches the upstream source of Debian's allegro4.4 package (the 4.4.3.1
# tarball Debian builds its package from; Debian's own patches are not
# applied), checks it against the SHA-256 its .dsc lists, and unpacks it
# into the source cache, outside the project. Prints the unpacked source
# folder on stdout; everything else goes to stderr. A second run finds
# the cache and needs no network.
#
# The cache is $MAGIC_PINK_CACHE_DIR, else $XDG_CACHE_HOME/magic_pink,
# else ~/.cache/magic_pink: one for every build tree and clone. Two runs
# at once take turns on a lock, and the unpacked tree appears under its
# final name in one rename, so a reader sees it whole or not at all.
#
# The source comes from the archive this machine's apt already uses: the
# configured deb entries are copied as deb-src entries into a private apt
# state in the cache, so the system's apt configuration is never touched
# and nothing here needs root.
set -euo pipefail

package=allegro4.4
if [ -n "${MAGIC_PINK_CACHE_DIR:-}" ]; then
    cache_root=$MAGIC_PINK_CACHE_DIR
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
    cache_root=$XDG_CACHE_HOME/magic_pink
else
    # HOME, else the user's home as the password database has it (a
    # service may start us with no HOME at all).
    home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
    if [ -z "$home" ]; then
        echo "fetch-allegro-source: neither MAGIC_PINK_CACHE_DIR, XDG_CACHE_HOME nor a home folder is known" >&2
        exit 1
    fi
    cache_root=$home/.cache/magic_pink
fi
cache="$cache_root/allegro-source"
unpacked_marker="$cache/unpacked"

# The marker names a tree that was whole when it was written.
cached_source() {
    local source_dir
    [ -f "$unpacked_marker" ] || return 1
    source_dir=$(cat "$unpacked_marker")
    [ -f "$source_dir/CMakeLists.txt" ] || return 1
    echo "$source_dir"
}

if cached_source; then
    exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/lock"
if ! flock -w 600 9; then
    echo "fetch-allegro-source: another fetch held $cache/lock for 10 minutes" >&2
    exit 1
fi
# Another run may have fetched it while this one waited.
if cached_source; then
    exit 0
fi

for tool in apt-get apt-config sha256sum tar flock; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "fetch-allegro-source: $tool is needed to fetch Allegro's source" >&2
        exit 1
    fi
done

apt_dir="$cache/apt"
download_dir="$cache/download"
rm -rf "$apt_dir" "$download_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" \
         "$apt_dir/cache/archives/partial" "$download_dir"
: >"$apt_dir/sources.list"

# Where the system keeps its sources, as apt itself resolves the paths.
eval "$(apt-config shell system_list Dir::Etc::sourcelist/f system_parts Dir::Etc::sourceparts/d)"

# One-line entries: "deb [options] uri suite components" becomes deb-src.
derive_list() {
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$1"
}
# deb822 entries: a Types field naming deb gets deb-src instead.
derive_sources() {
    awk 'BEGIN { IGNORECASE = 1 }
         /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) print "Types: deb-src"; else print "Types: none"; next }
         { print }' "$1"
}

[ -f "$system_list" ] && derive_list "$system_list" >>"$apt_dir/sources.list"
if [ -d "$system_parts" ]; then
    for file in "$system_parts"/*.list; do
        [ -f "$file" ] && derive_list "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
    for file in "$system_parts"/*.sources; do
        [ -f "$file" ] && derive_sources "$file" >"$apt_dir/sources.list.d/$(basename "$file")"
    done
fi

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
)

echo "Fetching the source of Debian's $package from the configured archive" >&2
if ! apt-get "${apt_options[@]}" -qq update >"$cache/update.log" 2>&1 ||
   grep -q '^[WE]:' "$cache/update.log"; then
    echo "fetch-allegro-source: the archive's source index could not be reached (see $cache/update.log)" >&2
    exit 1
fi

# Only the .dsc and the upstream tarball are needed; a mirror may lack
# the packaging tarball, which is not, so apt's verdict is not final here.
(cd "$download_dir" &&
    apt-get "${apt_options[@]}" -qq source --download-only "$package") >"$cache/source.log" 2>&1 || true

dsc=$(find "$download_dir" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)
if [ -z "$dsc" ]; then
    echo "fetch-allegro-source: no $package .dsc could be downloaded (see $cache/source.log)" >&2
    exit 1
fi

# The .dsc's Checksums-Sha256 field: " <sha256> <size> <file>" lines.
read -r expected_sha256 _ orig_name < <(
    awk '/^Checksums-Sha256:/ { in_field = 1; next }
         /^[^ ]/ { in_field = 0 }
         in_field && $3 ~ /\.orig\.tar\./ { print $1, $2, $3; exit }' "$dsc")
orig="$download_dir/${orig_name:-}"
if [ -z "${orig_name:-}" ] || [ ! -f "$orig" ]; then
    echo "fetch-allegro-source: the upstream tarball named in $(basename "$dsc") was not downloaded (see $cache/source.log)" >&2
    exit 1
fi
actual_sha256=$(sha256sum "$orig" | cut -d' ' -f1)
if [ "$actual_sha256" != "$expected_sha256" ]; then
    echo "fetch-allegro-source: $orig_name does not match the SHA-256 in $(basename "$dsc")" >&2
    exit 1
fi

# Unpacked beside its final place, then renamed into it: a tree under
# the final name is always whole. Trees of other tarballs stay.
source_root="$cache/${orig_name%.orig.tar.*}"
unpacking="$cache/unpacking"
rm -rf "$unpacking"
mkdir -p "$unpacking"
tar -xf "$orig" -C "$unpacking"
top=$(find "$unpacking" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n 1)
if [ -z "$top" ]; then
    echo "fetch-allegro-source: $orig_name holds no CMake build" >&2
    exit 1
fi
source_dir="$source_root/$(basename "$top")"
rm -rf "$source_root"
mv "$unpacking" "$source_root"

rm -rf "$apt_dir" "$download_dir"
echo "$source_dir" >"$unpacked_marker.new"
mv "$unpacked_marker.new" "$unpacked_marker"
echo "Allegro's source is in $source_dir (SHA-256 checked against $(basename "$dsc"))" >&2
echo "$source_dir"
