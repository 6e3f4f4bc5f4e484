# Finishes a linked program, in place, into the image that ships: the debug
# information moves to a side file beside it (IMAGE.dbg, which the image
# names by a debug link), the symbol table section is added, the id map and
# the build identity are stamped, and the manifest is checked. A copy of the
# image before our own tools rewrite it stays beside it (IMAGE.unstamped), for
# the tests that read both with an independent PE reader.
#
# Every step gives the same bytes for the same input, wherever and whenever it
# runs: binutils write SOURCE_DATE_EPOCH (0, as the linker's
# --no-insert-timestamp) into the images they rewrite instead of the time.
# scripts/check-reproducible runs this again on a copy of the linked image
# (IMAGE.linked) and compares.
#
#   cmake -DIMAGE=<program.exe> -P finish-<target>.cmake
# The build writes finish-<target>.cmake, with the tools' paths, beside the
# program; it includes this file.
foreach(var IMAGE OBJCOPY STRIP NM OBJDUMP HOST_TOOLS SOURCE_ROOT DRC)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FinishProgram.cmake: ${var} is not set")
  endif()
endforeach()
set(ENV{SOURCE_DATE_EPOCH} 0)
get_filename_component(folder ${IMAGE} DIRECTORY)
get_filename_component(name ${IMAGE} NAME)

function(finish_step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

finish_step(${OBJCOPY} --only-keep-debug ${name} ${name}.dbg)
finish_step(${STRIP} --strip-debug ${name})
finish_step(${OBJCOPY} --add-gnu-debuglink=${name}.dbg ${name})
file(COPY_FILE ${IMAGE} ${IMAGE}.unstamped)
finish_step(${HOST_TOOLS}/symtab ${name} --debug ${name}.dbg --nm ${NM} --objdump ${OBJDUMP} --source-root ${SOURCE_ROOT})
finish_step(${HOST_TOOLS}/qorstamp ${name} --drc ${DRC})
finish_step(${HOST_TOOLS}/manifestcheck ${name})
