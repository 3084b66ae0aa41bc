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
pkg_check_modules(VANTRO_PKG REQUIRED IMPORTED_TARGET soxr libqrencode libarchive)
# The desktop's own libraries: only the platform layer sees their headers.
pkg_check_modules(VANTRO_PLATFORM_PKG REQUIRED IMPORTED_TARGET
  xcb xcb-xtest xcb-keysyms xcb-xkb xcb-xinput xkbcommon xkbcommon-x11
  libpulse libevdev libsecret-1 atspi-2 gio-2.0)

# C++23 enables coroutines by itself; QCoro's helper would add -fcoroutines-ts, which clang 19 refuses.

add_library(vantro_dependencies INTERFACE)
target_link_libraries(vantro_dependencies INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets Qt6::Svg
  QCoro6::Core QCoro6::Network QCoro6::WebSockets
  OpenSSL::SSL OpenSSL::Crypto ICU::uc ICU::i18n
  PkgConfig::VANTRO_PKG)
add_library(vantro_platform_dependencies INTERFACE)
target_link_libraries(vantro_platform_dependencies INTERFACE
  Qt6::DBus QCoro6::DBus PkgConfig::VANTRO_PLATFORM_PKG)
