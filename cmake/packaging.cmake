# The Debian package of the suite: cpack -G DEB in the build tree (see the
# README). It holds what cmake --install puts under /usr: the programs, the
# manual pages, bcon's help files and the distribution set, with the
# package's copyright and changelog.
set(BRINDLE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/brindlemar)
install(FILES packaging/copyright README.md DESTINATION ${BRINDLE_DOC_DIR})
set(BRINDLE_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${BRINDLE_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/changelog ${BRINDLE_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${BRINDLE_CHANGELOG})
install(FILES ${BRINDLE_CHANGELOG} DESTINATION ${BRINDLE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlemar)
set(CPACK_PACKAGE_VERSION ${BRINDLE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brindlemar developers")
set(CPACK_PACKAGE_CONTACT "The Brindlemar developers <sysop@brindlemar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration suite of the Brindlemar multinode BBS")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "bcon is the full-screen configuration utility of the Brindlemar multinode\n"
    "BBS for Linux terminals; bcon-text shows and edits the same configuration\n"
    "as JSON; brindle-install installs a new BBS tree from the distribution set;\n"
    "brindle-mkbbs writes a BBS with the default configuration; lineward runs a\n"
    "door and ends it when the caller's carrier drops.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ libraries and ncurses as dpkg-shlibdeps finds them; lhasa
# extracts the distribution set for the installer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lhasa")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
