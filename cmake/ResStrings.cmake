# Resource strings: every unit declares its own in a manifest next to its
# source; one generated string table (ids from 65535 downwards, in the units'
# start-up order), its header of ids and the id map serve the whole program.
# Every Windows executable links the table, so resource strings always load
# through the resource instance, in the program and in the tests alike.
set(MARROWIND_RS_DIR ${CMAKE_BINARY_DIR}/resstrings)
file(MAKE_DIRECTORY ${MARROWIND_RS_DIR})
configure_file(${CMAKE_SOURCE_DIR}/lib/QorLX/QorLXUtils.rstr.in ${MARROWIND_RS_DIR}/QorLXUtils.rstr @ONLY)

set(MARROWIND_RS_MANIFESTS
  ${MARROWIND_RS_DIR}/QorLXUtils.rstr
  ${CMAKE_SOURCE_DIR}/lib/QorTrx/ExceptDlg.rstr
  ${CMAKE_SOURCE_DIR}/lib/QorTrx/QorTrxResourceUtils.rstr
  ${CMAKE_SOURCE_DIR}/lib/QorTrx/QorExceptDlg.rstr
  ${CMAKE_SOURCE_DIR}/setup/CheckWinInetAndAdo.rstr
  ${CMAKE_SOURCE_DIR}/setup/MarrowindMainFrm.rstr
)
add_custom_command(
  OUTPUT ${MARROWIND_RS_DIR}/ResStrings.rc ${MARROWIND_RS_DIR}/ResStrings.h ${MARROWIND_RS_DIR}/QorDrc.txt
  COMMAND ${MARROWIND_HOST_TOOLS}/rsgen --out-dir ${MARROWIND_RS_DIR} ${MARROWIND_RS_MANIFESTS}
  DEPENDS ${MARROWIND_RS_MANIFESTS} ${MARROWIND_HOST_TOOLS_TARGET}
  COMMENT "Generating resource strings and the id map")
add_custom_target(resstrings_gen DEPENDS ${MARROWIND_RS_DIR}/ResStrings.h ${MARROWIND_RS_DIR}/QorDrc.txt)

# The header of ids, for the units.
add_library(resstrings INTERFACE)
target_include_directories(resstrings INTERFACE ${MARROWIND_RS_DIR})
add_dependencies(resstrings resstrings_gen)

# The string table itself, linked into each executable.
add_library(resstrings_rc OBJECT ${MARROWIND_RS_DIR}/ResStrings.rc)
add_dependencies(resstrings_rc resstrings_gen)
# The exception dialog's forms travel with them: every program can show it.
set(MARROWIND_RS_OBJECTS $<TARGET_OBJECTS:resstrings_rc> $<TARGET_OBJECTS:exceptdlg_forms>)
set(MARROWIND_DRC ${MARROWIND_RS_DIR}/QorDrc.txt)
