# SPDX-License-Identifier: GPL-3.0-or-later
# The layers are kept apart by the include path. No target sees the source root: each library
# publishes its own headers, and only those, as links in build/include/<target>/<folder>/, and
# that folder is the library's include path. A file then reaches a header only when its target
# links the library that owns it (and a PRIVATE link goes no further up), so an include across
# the layers that the link lines do not allow fails to compile.

# vt_publish_headers(<target> <file or folder>...): paths relative to the current folder, or
# absolute; a folder is published whole.
function(vt_publish_headers target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # Made anew on every configure, so a header moved to another library leaves no link behind.
  file(REMOVE_RECURSE ${root})
  foreach(item ${ARGN})
    get_filename_component(path ${item} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# vt_folder_files(<variable> <pattern> [EXCEPT <name>...]): the current folder's files that
# match, by name, less the ones named, for a folder whose files go to two libraries.
function(vt_folder_files variable pattern)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCEPT")
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  if(arg_EXCEPT)
    list(REMOVE_ITEM files ${arg_EXCEPT})
  endif()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# What the include path cannot stop (the logger and the sorter including a system header of the
# machine, an include that climbs out by ../) is checked by the build, whenever a source changes.
set(VT_CHECKED_FOLDERS base screen keyboard speaker clock printer platform logfiles club logger
                       sorter export tests bench)
set(VT_CHECKED_GLOBS)
foreach(folder ${VT_CHECKED_FOLDERS})
  list(APPEND VT_CHECKED_GLOBS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
endforeach()
file(GLOB_RECURSE VT_CHECKED_SOURCES CONFIGURE_DEPENDS ${VT_CHECKED_GLOBS})
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/includes-checked
                   COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/check-includes.sh ${PROJECT_SOURCE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/includes-checked
                   DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-includes.sh ${VT_CHECKED_SOURCES}
                   COMMENT "Checking the includes of the layers")
add_custom_target(vt_check_includes ALL DEPENDS ${PROJECT_BINARY_DIR}/includes-checked)
