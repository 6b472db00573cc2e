# Libraries that the shell (knb_shell) links beyond the URL parser's: registered in the global
# property KNB_SHELL_EXTRA_LIBS, which src/CMakeLists.txt reads.

# QR codes of the device-link page (src/bridge/qr_svg.cpp).
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
set_property(GLOBAL APPEND PROPERTY KNB_SHELL_EXTRA_LIBS PkgConfig::QRENCODE)

# Unicode White_Space for the updater key test (src/updater/check_update.cpp).
pkg_check_modules(ICU_UC_SHELL REQUIRED IMPORTED_TARGET icu-uc)
set_property(GLOBAL APPEND PROPERTY KNB_SHELL_EXTRA_LIBS PkgConfig::ICU_UC_SHELL)
