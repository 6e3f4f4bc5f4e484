# The framework's own form descriptions (the flash message form), compiled to
# their binary form and linked into each executable beside the resource
# strings, so the program and the tests build them from the same resources.
set(MARROWIND_FORMS_DIR ${CMAKE_BINARY_DIR}/frameworkforms)
file(MAKE_DIRECTORY ${MARROWIND_FORMS_DIR})
add_custom_command(
  OUTPUT ${MARROWIND_FORMS_DIR}/QorLXFlashMsg.bin
  COMMAND ${MARROWIND_HOST_TOOLS}/dfmc ${CMAKE_SOURCE_DIR}/lib/QorLX/QorLXFlashMsg.dfm ${MARROWIND_FORMS_DIR}/QorLXFlashMsg.bin
  DEPENDS ${CMAKE_SOURCE_DIR}/lib/QorLX/QorLXFlashMsg.dfm ${MARROWIND_HOST_TOOLS_TARGET}
  COMMENT "Compiling the flash message form")
file(WRITE ${MARROWIND_FORMS_DIR}/FrameworkForms.rc.in
  "LANGUAGE 0, 0\nTQORFLASHFORM RCDATA \"${MARROWIND_FORMS_DIR}/QorLXFlashMsg.bin\"\n")
configure_file(${MARROWIND_FORMS_DIR}/FrameworkForms.rc.in ${MARROWIND_FORMS_DIR}/FrameworkForms.rc COPYONLY)
set_source_files_properties(${MARROWIND_FORMS_DIR}/FrameworkForms.rc PROPERTIES
  OBJECT_DEPENDS ${MARROWIND_FORMS_DIR}/QorLXFlashMsg.bin)
add_library(frameworkforms_rc OBJECT ${MARROWIND_FORMS_DIR}/FrameworkForms.rc)
list(APPEND MARROWIND_RS_OBJECTS $<TARGET_OBJECTS:frameworkforms_rc>)
