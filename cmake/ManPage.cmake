# Writes a compressed manual page. With CLI, the page of tarnwick-cli from its template and the
# program's own --help, so that the page never falls behind the program; without, TEMPLATE as is.
# Run with cmake -P:
#   [-DCLI=<tarnwick-cli>] -DTEMPLATE=<page> -DOUT=<page.gz> -DVERSION=<x.y.z> -DSCRATCH=<folder>
file(MAKE_DIRECTORY "${SCRATCH}")
get_filename_component(name "${OUT}" NAME_WLE)
if(NOT CLI)
    configure_file("${TEMPLATE}" "${SCRATCH}/${name}" COPYONLY)
else()
    # --help must not create a program folder in the home of whoever builds.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TARNWICK_HOME=${SCRATCH} LC_ALL=C.UTF-8 ${CLI} --help
                    OUTPUT_VARIABLE HELP RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR HELP STREQUAL "")
        message(FATAL_ERROR "tarnwick-cli --help failed (${rc}): ${err}")
    endif()
    string(STRIP "${HELP}" HELP)
    # roff: backslashes print through \e, "-" is a minus (options stay searchable and copyable), and
    # a line starting with "." or "'" would be a request.
    string(REPLACE "\\" "\\e" HELP "${HELP}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" HELP "${HELP}")
    string(REPLACE "-" "\\-" HELP "${HELP}")
    configure_file("${TEMPLATE}" "${SCRATCH}/${name}" @ONLY)
endif()
# Debian keeps manual pages compressed, without a time stamp in the gzip header.
execute_process(COMMAND gzip -9 -n -c "${SCRATCH}/${name}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed (${rc})")
endif()
