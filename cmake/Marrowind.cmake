# Helpers shared by the folders' CMakeLists.

# marrowind_test(NAME <name> SOURCES <files...> LIBS <targets...> [RUN_WITH <command...>])
# One GoogleTest binary, run by ctest natively or through wine (the cross
# compiling emulator) on the Windows presets; with RUN_WITH, that command runs
# it, the binary's path and arguments following.
function(marrowind_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;RUN_WITH" ${ARGN})
  if(NOT MARROWIND_BUILD_TESTS OR MARROWIND_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # Shared test helpers, header-only ones included on every platform.
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(MARROWIND_WINDOWS)
    target_sources(${T_NAME} PRIVATE ${MARROWIND_RS_OBJECTS})
  endif()
  if(MARROWIND_WINDOWS)
    # Child runs, the 9x emulation and the main that applies it (tests/support).
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} marrowind_test_support GTest::gtest)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  if(T_RUN_WITH)
    add_test(NAME ${T_NAME} COMMAND ${T_RUN_WITH} $<TARGET_FILE:${T_NAME}> --gtest_brief=1)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# marrowind_symbols(<target> [DEBUG <file>]): adds the symbol table section
# that stack traces name functions, files and lines from, derived from the
# target's debug information (in the image, or in the side file DEBUG). Runs
# after the target's earlier post-build steps and before any later ones.
function(marrowind_symbols target)
  cmake_parse_arguments(S "" "DEBUG" "" ${ARGN})
  if(NOT S_DEBUG)
    set(S_DEBUG $<TARGET_FILE:${target}>)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MARROWIND_HOST_TOOLS}/symtab $<TARGET_FILE:${target}> --debug ${S_DEBUG}
            --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP} --source-root ${CMAKE_SOURCE_DIR}
    COMMENT "Adding the symbol table to ${target}")
  if(MARROWIND_HOST_TOOLS_TARGET)
    add_dependencies(${target} ${MARROWIND_HOST_TOOLS_TARGET})
  endif()
endfunction()

# marrowind_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
function(marrowind_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT MARROWIND_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()
