# Every third-party library the layers link, gathered behind two interface targets: what any
# layer may use, and what only the platform layer may (cmake/Layers.cmake).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets DBus Svg Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network WebSockets DBus)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# The strict JSON reader parses through RapidJSON's SAX reader (header-only, in the
# compiler's standard include path).
find_package(RapidJSON 1.1 REQUIRED)
find_package(PkgConfig REQUIRED)
# Libraries that only an update (libcrypto's signature check, libarchive), a payment
# (libqrencode) or a recording (libsoxr, which brings the OpenMP run-time) needs: the product
# includes their headers but loads them on first use (Support/LazyLibrary), so the first window
# does not wait for them. Tests and benchmarks link them.
pkg_check_modules(VANTRO_LAZY_PKG REQUIRED IMPORTED_TARGET libqrencode libarchive soxr)
# The desktop's own libraries: only the platform layer sees their headers.
pkg_check_modules(VANTRO_PLATFORM_PKG REQUIRED IMPORTED_TARGET
  xcb xcb-xtest xcb-keysyms xcb-xkb xcb-xinput xcb-res xkbcommon xkbcommon-x11
  libpulse libevdev libsecret-1 atspi-2 gio-2.0 fontconfig libgcrypt)

# C++23 enables coroutines by itself; QCoro's helper would add -fcoroutines-ts, which clang 19 refuses.

add_library(vantro_dependencies INTERFACE)
target_link_libraries(vantro_dependencies INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets Qt6::Svg
  QCoro6::Core QCoro6::Network QCoro6::WebSockets
  ICU::uc ICU::i18n)
target_include_directories(vantro_dependencies INTERFACE
  ${OPENSSL_INCLUDE_DIR} ${VANTRO_LAZY_PKG_INCLUDE_DIRS})
add_library(vantro_lazy_dependencies INTERFACE)
target_link_libraries(vantro_lazy_dependencies INTERFACE OpenSSL::Crypto PkgConfig::VANTRO_LAZY_PKG)

# The run-time name (soname) of a library found at `library`, for loading it on first use:
# "libarchive.so.13" for /usr/lib/.../libarchive.so -> libarchive.so.13.6.2.
function(vantro_runtime_name variable library)
  get_filename_component(real "${library}" REALPATH)
  get_filename_component(name "${real}" NAME)
  if(NOT name MATCHES "^(lib[^/]+\\.so\\.[0-9]+)")
    message(FATAL_ERROR "cannot tell the run-time name of ${library} (${real})")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
vantro_runtime_name(VANTRO_LIBCRYPTO_FILE "${OPENSSL_CRYPTO_LIBRARY}")
vantro_runtime_name(VANTRO_LIBARCHIVE_FILE "${pkgcfg_lib_VANTRO_LAZY_PKG_archive}")
vantro_runtime_name(VANTRO_LIBQRENCODE_FILE "${pkgcfg_lib_VANTRO_LAZY_PKG_qrencode}")
vantro_runtime_name(VANTRO_LIBSOXR_FILE "${pkgcfg_lib_VANTRO_LAZY_PKG_soxr}")
# libpulse too is loaded on first use (the audio server is first needed after the first window
# shows): its headers and flags stay, its library leaves the product's link. The product never
# loads libsecret or GIO: it speaks to the keyring over D-Bus itself (Platform/Secrets) and reads
# the desktop's settings from the desktop portal; the tests, which use libsecret as another
# client of the keyring and call GIO and GObject directly, link them. libgcrypt, which
# encrypts secrets on the bus, is linked: D-Bus's library maps it anyway (through libsystemd).
get_target_property(_vantro_platform_links PkgConfig::VANTRO_PLATFORM_PKG INTERFACE_LINK_LIBRARIES)
set(_vantro_lazy_platform_links ${_vantro_platform_links})
list(FILTER _vantro_lazy_platform_links INCLUDE REGEX "/lib(secret-1|gio-2\\.0|gobject-2\\.0)\\.so$")
list(FILTER _vantro_platform_links EXCLUDE REGEX "/lib(pulse|secret-1|gio-2\\.0|gobject-2\\.0)\\.so$")
set_target_properties(PkgConfig::VANTRO_PLATFORM_PKG PROPERTIES INTERFACE_LINK_LIBRARIES "${_vantro_platform_links}")
target_link_libraries(vantro_lazy_dependencies INTERFACE ${_vantro_lazy_platform_links})
vantro_runtime_name(VANTRO_LIBPULSE_FILE "${pkgcfg_lib_VANTRO_PLATFORM_PKG_pulse}")
vantro_runtime_name(VANTRO_LIBSECRET_FILE "${pkgcfg_lib_VANTRO_PLATFORM_PKG_secret-1}")
vantro_runtime_name(VANTRO_LIBGIO_FILE "${pkgcfg_lib_VANTRO_PLATFORM_PKG_gio-2.0}")
add_library(vantro_platform_dependencies INTERFACE)
target_link_libraries(vantro_platform_dependencies INTERFACE
  Qt6::DBus QCoro6::DBus PkgConfig::VANTRO_PLATFORM_PKG)
