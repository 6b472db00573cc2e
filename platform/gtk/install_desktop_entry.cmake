# Runs at install time: writes the desktop entry with the full path of the installed program, which
# depends on the prefix given to cmake --install (DESTDIR is not part of it).
set(KNB_INSTALLED_BINARY "${CMAKE_INSTALL_PREFIX}/${KNB_BINDIR}/kelu-nimbo")
if(IS_ABSOLUTE "${KNB_BINDIR}")
  set(KNB_INSTALLED_BINARY "${KNB_BINDIR}/kelu-nimbo")
endif()
# The Exec key carries the path in double quotes without escapes: refuse a path that would need them.
string(REGEX MATCH "[\"`$\\\\% \t]" KNB_BAD_CHARACTER "${KNB_INSTALLED_BINARY}")
if(KNB_BAD_CHARACTER)
  message(FATAL_ERROR "the install path ${KNB_INSTALLED_BINARY} holds characters a desktop entry cannot carry unescaped")
endif()
configure_file("${KNB_DESKTOP_TEMPLATE}" "${KNB_DESKTOP_FILE}" @ONLY)
