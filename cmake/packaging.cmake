# SPDX-License-Identifier: MIT
# What the installation holds besides the programs, the manual pages and the
# distribution set: the documentation, the JSON schema of bcon-text's
# documents, the directory of lineward's status file at boot, and bash
# completion. The Debian package (debian/) installs the same through
# cmake --install.

# The README and, outside a Debian package (whose copyright file holds the
# licence), the licence.
set(BRINDLE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/brindlemar)
install(FILES README.md DESTINATION ${BRINDLE_DOC_DIR})
install(FILES LICENSE DESTINATION ${BRINDLE_DOC_DIR} COMPONENT license)

# The schema that every document bcon-text exports names in its "$schema"
# member, written by the bcon-text of this build.
set(BRINDLE_SCHEMA ${CMAKE_BINARY_DIR}/bcon-text.schema.json)
add_custom_command(
  OUTPUT ${BRINDLE_SCHEMA}
  COMMAND sh -c "\"$0\" schema > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"" $<TARGET_FILE:bcon-text> ${BRINDLE_SCHEMA}
  DEPENDS bcon-text
  COMMENT "The JSON schema of bcon-text's documents"
  VERBATIM)
add_custom_target(bcon_text_schema ALL DEPENDS ${BRINDLE_SCHEMA})
install(FILES ${BRINDLE_SCHEMA} DESTINATION ${CMAKE_INSTALL_DATADIR}/brindlemar)

# /run/brindlemar, where lineward looks for the BBS's status file, is made
# at every boot (systemd-tmpfiles reads <prefix>/lib/tmpfiles.d).
install(FILES packaging/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME brindlemar.conf)

# Bash completion, loaded by bash-completion by the name of the command: one
# script, under the name of each program.
set(BRINDLE_COMPLETIONS ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/bash-completion DESTINATION ${BRINDLE_COMPLETIONS} RENAME bcon)
foreach(program bcon-text lineward brindle-install brindle-mkbbs)
  install(CODE "file(CREATE_LINK bcon \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BRINDLE_COMPLETIONS}/${program}\" SYMBOLIC)")
endforeach()
