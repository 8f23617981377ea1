# SPDX-License-Identifier: MIT
# Runs appstreamcli's strictest offline validation and fails on every remark except the ones
# named in ALLOWED (a list of issue tags, each explained where it arises).
#   -DMETAINFO=<file>                     validates the metadata file itself
#   -DBUILD_DIR=<build> -DSTAGE=<dir>     installs the build into <dir> and validates the
#                                         installed tree: metadata, desktop entry and icons
cmake_minimum_required(VERSION 3.25)

if(DEFINED METAINFO)
  set(command ${APPSTREAMCLI} validate --no-net --pedantic --no-color ${METAINFO})
else()
  file(REMOVE_RECURSE "${STAGE}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}/usr"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing into ${STAGE} failed")
  endif()
  set(command ${APPSTREAMCLI} validate-tree --no-net --pedantic --no-color ${STAGE})
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli failed (${status})")
endif()

# The developer is named in <developer>, which AppStream 1.0 brought in place of the
# <developer_name> it now calls deprecated. Validators before 1.0 (Debian 12's 0.16) do not know
# the tag and note it as unknown: that note, and only for that tag, is expected from them.
execute_process(COMMAND ${APPSTREAMCLI} --version OUTPUT_VARIABLE version_text)
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" appstream_version "${version_text}")
if(appstream_version VERSION_LESS 1.0)
  list(APPEND ALLOWED "unknown-tag developer")
endif()

# Issue lines read "<severity>: <component>:<line>: <tag> [<detail>]", indented under a file name
# when a tree is validated. An allowed entry is a tag, or a tag with its detail.
string(REGEX MATCHALL "(^|\n)[ \t]*[EWIP]: [^\n]*" issues "${output}")
foreach(issue IN LISTS issues)
  string(REGEX REPLACE "^\n?[ \t]*[EWIP]: [^ ]+ ([^ ]+).*" "\\1" tag "${issue}")
  string(REGEX REPLACE "^\n?[ \t]*[EWIP]: [^ ]+ ([^ ]+( [^ ]+)?).*" "\\1" detailed "${issue}")
  if(NOT tag IN_LIST ALLOWED AND NOT detailed IN_LIST ALLOWED)
    string(STRIP "${issue}" issue)
    message(SEND_ERROR "unexplained remark: ${issue}")
  endif()
endforeach()
