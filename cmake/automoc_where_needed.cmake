# Qt's moc runs before a target compiles, on every target with AUTOMOC (CMAKE_AUTOMOC is on for all): about a
# second of scanning each, and a file of its output to compile, for each of some 160 targets, most of which
# (the test programs above all) declare no meta-object. torvel_automoc_where_needed() turns AUTOMOC off for
# every target under a folder whose sources, and the headers beside them (foo.h for foo.cpp), name none of
# the macros moc reads.
#
# The sources are read when CMake configures: a target that gets its first Q_OBJECT afterwards fails to link
# ("undefined reference to vtable", or to staticMetaObject) until CMake configures again (touch its
# CMakeLists.txt, or run cmake).
set(TORVEL_MOC_MACROS "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|Q_GADGET_EXPORT|Q_NAMESPACE_EXPORT")

function(torvel_needs_moc target result)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT sources)
    return()
  endif()
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      # A generator expression: what it names is not known yet.
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    set(candidates ${path})
    if(path MATCHES "\\.(cpp|cc|cxx)$")
      string(REGEX REPLACE "\\.(cpp|cc|cxx)$" "" base ${path})
      list(APPEND candidates ${base}.h ${base}.hpp)
    endif()
    foreach(candidate IN LISTS candidates)
      if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        file(STRINGS ${candidate} declared REGEX "(${TORVEL_MOC_MACROS})" LIMIT_COUNT 1)
        if(declared)
          set(${result} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

function(torvel_automoc_where_needed folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    torvel_needs_moc(${target} needed)
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    torvel_automoc_where_needed(${subfolder})
  endforeach()
endfunction()
