# moc for programs made of single files (the tests, the benchmarks, their
# helper programs), without AUTOMOC.
#
# AUTOMOC gives every target a step of its own that starts CMake, asks the
# compiler for its predefined macros, scans the sources, runs moc and writes a
# mocs_compilation.cpp that is then compiled on its own (with the precompiled
# headers); and it waits until every library the target links is built. A
# program whose classes are declared in its .cpp files, each ending with
# `#include "<file>.moc"` (the only place AUTOMOC accepts them in a .cpp
# file), needs only moc on those files. Here that is one build step per file,
# run as AUTOMOC runs it (the same macros, include folders and predefined
# macros, so its output is the same byte for byte), which starts as soon as
# the file is there.
#
#   mervato_moc_program(<target> <source>...)
#     Turns AUTOMOC off for <target> and gives each <source> a moc step
#     (cmake/run_moc.cmake) writing "<name>.moc" where the source's include
#     finds it: moc's output when the file declares a class for moc, else an
#     empty file, decided when it runs.
include_guard(GLOBAL)

# The compiler's predefined macros, as AUTOMOC passes them to moc.
set(MERVATO_MOC_PREDEFS "${CMAKE_BINARY_DIR}/moc_predefs.h")
if(NOT EXISTS "${MERVATO_MOC_PREDEFS}" OR "${CMAKE_CXX_COMPILER}" IS_NEWER_THAN "${MERVATO_MOC_PREDEFS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_PREDEFINES_COMMAND}
    OUTPUT_FILE "${MERVATO_MOC_PREDEFS}" RESULT_VARIABLE _predefs_result)
  if(NOT _predefs_result EQUAL 0)
    message(FATAL_ERROR "The compiler's predefined macros for moc: ${CMAKE_CXX_COMPILER_PREDEFINES_COMMAND} failed")
  endif()
endif()

# A regular expression matching exactly the folders given (with or without a
# trailing slash).
function(_mervato_folders_regex out)
  set(_alternatives "")
  foreach(_dir IN LISTS ARGN)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _dir "${_dir}")
    list(APPEND _alternatives "${_dir}")
  endforeach()
  list(JOIN _alternatives "|" _alternatives)
  set(${out} "^(${_alternatives})/?$" PARENT_SCOPE)
endfunction()

set(MERVATO_RUN_MOC "${CMAKE_CURRENT_LIST_DIR}/run_moc.cmake")

function(mervato_moc_program target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set(_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
  set(_params "${_dir}/moc_parameters")
  # The target's macros and include folders (with those of everything it
  # links), then the compiler's own include folders, as AUTOMOC orders them
  # (a library naming one of those does not move it ahead).
  set(_defs "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>>")
  set(_incs "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  # Not the folder moc writes to: the source's own include of its output
  # would make the output a dependency of itself.
  _mervato_folders_regex(_skip ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} "${_dir}")
  set(_incs "$<FILTER:${_incs},EXCLUDE,${_skip}>")
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "\n-I" _implicit)
  file(GENERATE OUTPUT "${_params}" CONTENT
    "$<$<BOOL:${_defs}>:-D$<JOIN:${_defs},\n-D>\n>$<$<BOOL:${_incs}>:-I$<JOIN:${_incs},\n-I>\n>-I${_implicit}\n--include\n${MERVATO_MOC_PREDEFS}\n")
  set(_mocs "")
  foreach(_src IN LISTS ARGN)
    get_filename_component(_abs "${_src}" ABSOLUTE)
    get_filename_component(_stem "${_abs}" NAME_WE)
    set(_out "${_dir}/${_stem}.moc")
    add_custom_command(OUTPUT "${_out}"
      COMMAND "${CMAKE_COMMAND}" "-DMOC=$<TARGET_FILE:Qt6::moc>" "-DPARAMS=${_params}"
              "-DSOURCE=${_abs}" "-DOUTPUT=${_out}" -P "${MERVATO_RUN_MOC}"
      DEPENDS "${_abs}" "${_params}" "$<TARGET_FILE:Qt6::moc>" "${MERVATO_RUN_MOC}"
      DEPFILE "${_out}.d"
      COMMENT "moc ${_stem}.cpp"
      VERBATIM)
    list(APPEND _mocs "${_out}")
  endforeach()
  if(_mocs)
    set_source_files_properties(${_mocs} PROPERTIES HEADER_FILE_ONLY ON SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE ${_mocs})
    target_include_directories(${target} PRIVATE "${_dir}")
  endif()
endfunction()
