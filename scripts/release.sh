#!/usr/bin/env bash
# Builds the release into dist/:
#   online-installer           the sample product's online installer
#   online-installer-generic   the program without a product, for makers
#   online-installer-kit       the maker's kit (docs/MAKERS.md)
#   online-installer-setup     the setup program the kit's package uses
#   sample-skin/               the sample's skin, where makers start
# with online-installer.sha256 and SHA256SUMS. The installer and the setup
# program run on users' machines: stripped, needing only glibc (2.34 or
# newer) and, for the window, GTK 3 and its stack. The script checks exactly
# that for every executable of dist/ and the sample product's program, and
# fails loudly otherwise. dist/LINKED-IN records the versions linked in.
#
# jsoncpp, tinyxml2, libzip, zlib, OpenSSL and libcurl are built from Debian's own
# source packages (apt-get source, through a private apt state that adds
# deb-src entries for the mirror configured on this machine) into
# build-release/deps, once; a second run reuses them. The GTK back end is
# built as a module, embedded in the executable and loaded at run time, so
# the console mode starts where GTK is missing.
#
# RELEASE_BUILD_DIR overrides build-release; --deps-only stops after the
# libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${RELEASE_BUILD_DIR:-$root/build-release}
deps=$out/deps
prefix=$deps/prefix
jobs=$(nproc)
deps_only=0
for arg in "$@"; do
  case "$arg" in
    --deps-only) deps_only=1 ;;
    *) echo "release: unknown argument $arg" >&2; exit 2 ;;
  esac
done

say() { echo "release: $*"; }
die() { echo "release: FAILED: $*" >&2; exit 1; }

# The project's own build packages, then what only the release needs.
bash scripts/setup.sh
extra=()
for p in dpkg-dev binutils xz-utils make; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extra+=("$p")
done
if ((${#extra[@]})); then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${extra[@]}"
fi

mkdir -p "$deps/src" "$deps/stamps" "$prefix"

# ---- Debian sources through a private apt state -------------------------
# The deb-src entries are derived from this machine's apt configuration at
# run time and kept in the build folder only; the system's apt is untouched.
apt_dir=$deps/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root"
          -o "Debug::NoLocking=1")
apt_ready=0
prepare_apt() {
  ((apt_ready)) && return 0
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  : >"$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    # Every stanza whose Types include deb becomes a deb-src stanza.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         { if ($0 ~ /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/) { sub(/Types:[^\n]*/, "Types: deb-src"); print } }' \
      "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  grep -qs . "$apt_dir/sources.list" "$apt_dir"/sources.list.d/* || die "no deb entry in the apt configuration to derive deb-src from"
  say "updating the private deb-src index"
  apt-get "${apt_opts[@]}" -qq update || die "apt-get update of the deb-src index"
  apt_ready=1
}

# Unpacks Debian's source of a package (patches applied) once; sets src to
# its folder.
fetch_source() {
  local pkg=$1
  local dir
  dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n1)
  if [[ -z "$dir" ]]; then
    prepare_apt
    # Newest first; a version the mirror lists but does not carry is skipped.
    local v ok=0
    for v in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -urV); do
      if (cd "$deps/src" && apt-get "${apt_opts[@]}" -qq source "$pkg=$v" >>"$deps/src/$pkg.apt.log" 2>&1); then
        ok=1; break
      fi
      rm -rf "$deps/src/$pkg"-* "$deps/src/$pkg"_*
    done
    ((ok)) || { cat "$deps/src/$pkg.apt.log" >&2 2>/dev/null; die "apt-get source $pkg"; }
    dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n1)
  fi
  [[ -n "$dir" ]] || die "no source folder for $pkg"
  src=$dir
}

# Position-independent (the executable is PIE), sections for the linker's
# garbage collection, and no glibc function newer than 2.34 (arc4random
# came with 2.36).
dep_cflags="-O2 -fPIC -ffunction-sections -fdata-sections"
cmake_gen=()
command -v ninja >/dev/null && cmake_gen=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

built() { [[ -f "$deps/stamps/$1" ]]; }
mark() { echo "$2" >"$deps/stamps/$1"; }

cmake_dep() {
  local name=$1 src=$2
  shift 2
  rm -rf "$deps/build-$name"
  cmake -S "$src" -B "$deps/build-$name" "${cmake_gen[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_FLAGS="$dep_cflags" -DCMAKE_CXX_FLAGS="$dep_cflags" \
    "$@" >"$deps/build-$name.log" 2>&1 || { tail -n 40 "$deps/build-$name.log" >&2; die "configuring $name"; }
  cmake --build "$deps/build-$name" -j"$jobs" >>"$deps/build-$name.log" 2>&1 &&
    cmake --install "$deps/build-$name" >>"$deps/build-$name.log" 2>&1 ||
    { tail -n 40 "$deps/build-$name.log" >&2; die "building $name"; }
}

if ! built zlib; then
  fetch_source zlib
  say "building zlib from $(basename "$src")"
  rm -rf "$deps/build-zlib" && cp -a "$src" "$deps/build-zlib"
  (cd "$deps/build-zlib" && CFLAGS="$dep_cflags" ./configure --static --prefix="$prefix" --libdir="$prefix/lib" &&
    make -j"$jobs" libz.a && make install) >"$deps/build-zlib.log" 2>&1 ||
    { tail -n 40 "$deps/build-zlib.log" >&2; die "building zlib"; }
  mark zlib "$(basename "$src")"
fi

if ! built jsoncpp; then
  fetch_source libjsoncpp
  say "building jsoncpp from $(basename "$src")"
  cmake_dep jsoncpp "$src" -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_TESTS=OFF \
    -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=OFF
  mark jsoncpp "$(basename "$src")"
fi

if ! built tinyxml2; then
  fetch_source tinyxml2
  say "building tinyxml2 from $(basename "$src")"
  cmake_dep tinyxml2 "$src" -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
  mark tinyxml2 "$(basename "$src")"
fi

if ! built libzip; then
  fetch_source libzip
  say "building libzip from $(basename "$src")"
  # Reading the zipped skin in memory needs deflate only.
  cmake_dep libzip "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DHAVE_ARC4RANDOM=0 \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  mark libzip "$(basename "$src")"
fi

# OpenSSL is linked in, so a machine without libssl.so.3 runs the program
# too; a security fix in it reaches users through a new release (the
# version is recorded in dist/LINKED-IN). Only the libraries, no loadable
# modules or engines, and without the algorithms and protocols that neither
# HTTPS to today's servers nor the code signatures use (legacy ciphers and
# hashes, national standards, DTLS, SSL 3, SRP, OCSP, time stamps); the
# configuration folder is Debian's, as its package has it (elsewhere there
# is none, and the built-in defaults hold).
if ! built openssl; then
  fetch_source openssl
  say "building OpenSSL from $(basename "$src") (static, no modules or engines)"
  rm -rf "$deps/build-openssl" && cp -a "$src" "$deps/build-openssl"
  (cd "$deps/build-openssl" &&
    ./Configure linux-x86_64 no-shared no-module no-dso no-engine no-tests no-legacy no-idea no-mdc2 no-rc2 \
      no-rc4 no-rc5 no-bf no-cast no-whirlpool no-seed no-camellia no-aria no-sm2 no-sm3 no-sm4 no-srp no-gost \
      no-ts no-ocsp no-ct no-dtls no-ssl3 no-sctp no-srtp no-nextprotoneg no-comp no-ec2m no-rfc3779 no-siphash \
      no-scrypt \
      --prefix="$prefix" --libdir=lib --openssldir=/usr/lib/ssl $dep_cflags &&
    make -j"$jobs" build_libs && make install_dev) >"$deps/build-openssl.log" 2>&1 ||
    { tail -n 40 "$deps/build-openssl.log" >&2; die "building OpenSSL"; }
  rm -f "$deps/stamps/curl-on-openssl"
  mark openssl "$(basename "$src")"
fi

if ! built curl-on-openssl; then
  fetch_source curl
  say "building curl from $(basename "$src") (HTTP and HTTPS over the linked-in OpenSSL only)"
  rm -rf "$deps/build-curl" && mkdir -p "$deps/build-curl"
  # No CA bundle or path compiled in: the transfer policy picks the system's
  # bundle at run time. Compression (zlib) is asked for by the queries.
  (cd "$deps/build-curl" && CFLAGS="$dep_cflags" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
    ac_cv_func_arc4random=no \
    "$src/configure" --prefix="$prefix" --libdir="$prefix/lib" --disable-shared --enable-static \
      --disable-dependency-tracking --with-openssl="$prefix" --with-zlib="$prefix" \
      --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
      --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smtp --disable-gopher \
      --disable-mqtt --disable-smb --disable-manual --disable-ntlm --disable-ntlm-wb --disable-kerberos-auth \
      --disable-negotiate-auth --without-libidn2 --without-libpsl --without-brotli --without-zstd \
      --without-nghttp2 --without-nghttp3 --without-ngtcp2 --without-librtmp --without-libssh2 \
      --without-libssh --without-gssapi --without-libgsasl --without-ca-bundle --without-ca-path \
      --without-ca-fallback &&
    make -j"$jobs" -C lib && make -C lib install && make -C include install) >"$deps/build-curl.log" 2>&1 ||
    { tail -n 40 "$deps/build-curl.log" >&2; die "building curl"; }
  grep -q "^#define USE_OPENSSL 1" "$deps/build-curl/lib/curl_config.h" || die "curl was configured without OpenSSL"
  mark curl-on-openssl "$(basename "$src")"
fi

for lib in libz.a libjsoncpp.a libtinyxml2.a libzip.a libcurl.a libssl.a libcrypto.a; do
  [[ -f "$prefix/lib/$lib" ]] || die "$prefix/lib/$lib missing after the dependency build"
done
say "static libraries ready in $prefix/lib ($(cat "$deps"/stamps/* | tr '\n' ' '))"
((deps_only)) && exit 0

# ---- The program ---------------------------------------------------------
build=$out/build
cmake -S . -B "$build" "${cmake_gen[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DOI_BUILD_TESTS=OFF -DOI_RELEASE=ON -DOI_DEPS_PREFIX="$prefix" >"$out/configure.log" 2>&1 ||
  { tail -n 40 "$out/configure.log" >&2; die "configuring the release build"; }
say "building online-installer-generic, the kit, the setup program and the sample product's program"
cmake --build "$build" -j"$jobs" --target online_installer_generic online-installer-kit online-installer-setup \
  arbelo-picture-reader \
  >"$out/build.log" 2>&1 ||
  { grep -E "error|undefined" "$out/build.log" | head -n 40 >&2; die "building (log: $out/build.log)"; }

mkdir -p dist
rm -rf dist/online-installer dist/online-installer-generic dist/online-installer-kit dist/online-installer-setup \
  dist/sample-skin dist/online-installer.sha256 dist/SHA256SUMS dist/LINKED-IN
for program in online-installer-generic online-installer-kit online-installer-setup; do
  strip --strip-all -o "dist/$program" "$build/src/app/$program"
  chmod 755 "dist/$program"
done
cp -r res/skin dist/sample-skin
# The sample product, made as a maker makes theirs.
dist/online-installer-kit brand --program dist/online-installer-generic --skin dist/sample-skin \
  --ca res/trust/maker-code-signing-ca.pem --out dist/online-installer >/dev/null ||
  die "branding the sample product"

# ---- What the files may need --------------------------------------------
# check_symbols FILE: nothing newer than glibc 2.34, no shared C++ runtime,
# libgcc or libcurl.
check_symbols() {
  local bin=$1
  versions=$(objdump -T "$bin" | grep -oE '\b(GLIBC|GLIBCXX|CXXABI|CURL|GCC|OPENSSL)_[A-Z0-9_.]+' | sort -u)
  foreign=$(grep -E '^(GLIBCXX|CXXABI|CURL|GCC|OPENSSL)_' <<<"$versions" || true)
  [[ -z "$foreign" ]] || die "$bin: symbol versions of libraries that should be linked in: $(echo $foreign)"
  newest=$(grep -E '^GLIBC_[0-9]' <<<"$versions" | sort -V | tail -n1)
  if [[ "$(printf '%s\n' "$newest" GLIBC_2.34 | sort -V | tail -n1)" != GLIBC_2.34 ]]; then
    objdump -T "$bin" | grep -E 'GLIBC_2\.(3[5-9]|[4-9][0-9])' >&2
    die "$bin needs $newest, newer than GLIBC_2.34"
  fi
}

# check_portable FILE: a stripped x86_64 executable that needs only glibc
# and, for the window, GTK's stack; check_symbols; and exports nothing of
# the libraries linked in.
check_portable() {
  bin=$1
  file_type=$(readelf -h "$bin")
  grep -q "ELF64" <<<"$file_type" && grep -q "X86-64" <<<"$file_type" || die "$bin: not an x86_64 ELF64 executable"
  readelf -S "$bin" | grep -q "\.symtab" && die "$bin: not stripped"

  allowed='^(libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2|libdl\.so\.2|libpthread\.so\.0|libgtk-3\.so\.0|libgdk-3\.so\.0|libpango-1\.0\.so\.0|libpangocairo-1\.0\.so\.0|libcairo\.so\.2|libcairo-gobject\.so\.2|libgdk_pixbuf-2\.0\.so\.0|libatk-1\.0\.so\.0|libglib-2\.0\.so\.0|libgobject-2\.0\.so\.0|libgio-2\.0\.so\.0)$'
  needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  bad=$(grep -Ev "$allowed" <<<"$needed" || true)
  [[ -z "$bad" ]] || die "$bin: NEEDED names libraries outside glibc and GTK's stack: $(echo $bad)"

  check_symbols "$bin"

  # Exported are the reporting entry points and what the GTK module takes from
  # the program; never the linked-in libraries, which GTK's own would bind to.
  leaked=$(nm -D --defined-only "$bin" | awk '{print $3}' |
    grep -E '^(inflate|deflate|crc32|adler32|zlib|curl_|Curl_|zip_|_ZN4Json|_ZN8tinyxml2|SSL_|SSL|TLS|OPENSSL_|OSSL_|EVP_|X509|CRYPTO_|BIO_|ERR_|PEM_|PKCS7_|ASN1_|BN_|RSA_|EC_)' || true)
  [[ -z "$leaked" ]] || die "$bin: exports linked-in libraries' symbols: $(echo $leaked | head -c 300)"
}
# Every executable in dist/, the sample product last (its findings are
# reported below); and the program the sample product installs, which the
# check serves.
for program in online-installer-setup online-installer-kit online-installer-generic; do
  check_portable "dist/$program"
done
sample_program=$build/tools/sample-product/arbelo-picture-reader
check_symbols "$sample_program"
sample_newest=$newest
check_portable dist/online-installer

# The embedded GTK module: its own NEEDED are libraries that GTK itself
# brings (and libgcc_s), with glibc no newer than the program's.
module=$build/src/app/gtk-backend.so
module_needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
gtk_closure=$(ldd "$(pkg-config --variable=libdir gtk+-3.0)/libgtk-3.so.0" | awk '{print $1}'; echo libgtk-3.so.0; echo libgcc_s.so.1)
bad=$(grep -vxF -f <(echo "$gtk_closure") <<<"$module_needed" || true)
[[ -z "$bad" ]] || die "the GTK module needs $(echo $bad)"
module_newest=$(objdump -T "$module" | grep -oE 'GLIBC_[0-9.]+' | sort -uV | tail -n1)
[[ "$(printf '%s\n' "$module_newest" GLIBC_2.34 | sort -V | tail -n1)" == GLIBC_2.34 ]] ||
  die "the GTK module needs $module_newest, newer than GLIBC_2.34"
objdump -T "$module" | grep -qE '\b(GLIBCXX|CXXABI)_' && die "the GTK module uses a shared libstdc++"

# The libraries linked in, by their Debian source versions: a security fix
# in one of them (OpenSSL above all) reaches users only by a new release.
: >dist/LINKED-IN
for stamp in zlib jsoncpp tinyxml2 libzip openssl curl-on-openssl; do
  dir=$deps/src/$(cat "$deps/stamps/$stamp")
  version=$(dpkg-parsechangelog -l "$dir/debian/changelog" -S Version) || die "no Debian version of $dir"
  echo "$(dpkg-parsechangelog -l "$dir/debian/changelog" -S Source) $version" >>dist/LINKED-IN
done

# What users download, and its checksum beside it; the kit's files besides.
(cd dist && sha256sum online-installer >online-installer.sha256)
(cd dist && sha256sum online-installer online-installer-generic online-installer-kit online-installer-setup LINKED-IN \
  >SHA256SUMS)
(cd dist && sha256sum -c --quiet online-installer.sha256 && sha256sum -c --quiet SHA256SUMS) || die "checksum"

for program in online-installer online-installer-generic online-installer-kit online-installer-setup; do
  say "dist/$program: $(stat -c %s "dist/$program") bytes"
done
for program in online-installer online-installer-generic online-installer-kit online-installer-setup; do
  say "dist/$program NEEDED: $(readelf -d "dist/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
done
say "online-installer: newest glibc symbol $newest; the sample product's program: $sample_newest"
say "linked in: $(tr '\n' ';' <dist/LINKED-IN | sed 's/;$//; s/;/; /g')"
say "GTK module (embedded, $(stat -c %s "$module") bytes) NEEDED: $(echo $module_needed); newest glibc symbol $module_newest"
cat dist/SHA256SUMS
