# SPDX-License-Identifier: MIT
# Renders each manual page in PAGES as man-db does for a reader and with groff's full warnings,
# and reads its whatis line as mandb would; any remark fails.
#   -DMAN=<man> -DGROFF=<groff> -DLEXGROG=<lexgrog> -DPAGES=<page;page...>
cmake_minimum_required(VERSION 3.25)

function(run_quietly what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE remarks)
  if(NOT status EQUAL 0 OR NOT remarks STREQUAL "")
    message(SEND_ERROR "${what} (${status}): ${remarks}")
  endif()
endfunction()

foreach(page IN LISTS PAGES)
  # The command lintian uses for its manual page check, in a locale that exists everywhere (man
  # complains about a LANG whose locale is not installed).
  run_quietly("man --warnings ${page}" env LC_ALL=C.UTF-8 MANWIDTH=80 ${MAN} --warnings -E UTF-8 -l
              -Tutf8 -Z ${page})
  run_quietly("groff -ww ${page}" ${GROFF} -ww -man -z ${page})

  execute_process(COMMAND ${LEXGROG} ${page} RESULT_VARIABLE status OUTPUT_VARIABLE whatis
                  ERROR_VARIABLE whatis)
  string(STRIP "${whatis}" whatis)
  message("${whatis}")
  # lexgrog answers "<page>: parse failed" when it finds no NAME section it understands.
  if(NOT status EQUAL 0 OR NOT whatis MATCHES ": \"Auto - [^\"]+\"$")
    message(SEND_ERROR "no whatis line \"Auto - ...\" in ${page}: ${whatis}")
  endif()
endforeach()
