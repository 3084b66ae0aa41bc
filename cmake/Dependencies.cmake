# Every third-party library vantro_core links, gathered behind one interface target.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Multimedia DBus Svg SvgWidgets Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network WebSockets DBus)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# The strict JSON reader parses through RapidJSON's SAX reader (header-only, in the
# compiler's standard include path).
find_package(RapidJSON 1.1 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTRO_PKG REQUIRED IMPORTED_TARGET
  xcb xcb-xtest xcb-keysyms xcb-xkb xcb-xinput xkbcommon xkbcommon-x11
  libpulse soxr libevdev libsecret-1 libqrencode atspi-2 gio-2.0 libarchive)

# C++23 enables coroutines by itself; QCoro's helper would add -fcoroutines-ts, which clang 19 refuses.

add_library(vantro_dependencies INTERFACE)
target_link_libraries(vantro_dependencies INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets Qt6::Multimedia
  Qt6::DBus Qt6::Svg Qt6::SvgWidgets
  QCoro6::Core QCoro6::Network QCoro6::WebSockets QCoro6::DBus
  OpenSSL::SSL OpenSSL::Crypto ICU::uc ICU::i18n
  PkgConfig::VANTRO_PKG)
