# Unity (jumbo) builds: each target's C++ sources are compiled a batch at a time, one file that
# includes the batch. Most of a file's compile time goes to the standard, GoogleTest and toolkit
# headers and the templates they instantiate, so a batch pays that once instead of per file.
#
# Files name helpers in anonymous namespaces freely (kTag, sharedMutex, a test's Case), and two
# such files in one batch would clash. So the batches are formed here rather than by CMake's
# fixed batch size: each file's top-level names are read from the lines that start at column 0
# (the format puts namespace members there), and a file joins the first batch that has room and
# none of its names. A new file thus never breaks a batch; a clash the scan cannot see (a name
# declared over two lines, a lookup that a using-directive in an earlier file changes) shows as
# a compile error, and the file is fixed or set SKIP_UNITY_BUILD_INCLUSION. Files left out of the
# batches compile on their own as before.

# Names a file declares at its top level: classes, macros, variables and functions. Functions
# count by name alone, since two overloads from two files can make a call ambiguous; only
# PrintTo and operators, which each file overloads for types of its own, count with their
# first parameter. `out` is ALONE for a file that defines a macro before its first include: the
# macro configures the headers it includes (OPENSSL_SUPPRESS_DEPRECATED), which an earlier file of
# a batch would have read already, so the file compiles on its own.
function(_orbalt_unity_names file out)
  file(STRINGS ${file} lines REGEX "^([A-Za-z_]|#define |#undef |#include )")
  set(names "")
  set(included FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include ")
      set(included TRUE)
      continue()
    elseif(NOT included AND line MATCHES "^#(define|undef) ")
      set(${out} ALONE PARENT_SCOPE)
      return()
    elseif(line MATCHES "^(namespace|return|template|typedef|extern|using|friend|static_assert)[ (]")
      continue()
    elseif(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_][A-Za-z0-9_]*)([^;]*)$")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&](PrintTo|operator[^(]*)\\(([^,)]*)")
      set(function "${CMAKE_MATCH_1}")
      set(first "${CMAKE_MATCH_2}")
      if(first MATCHES "^(.*[ *&])[A-Za-z_][A-Za-z0-9_]*$")
        set(first "${CMAKE_MATCH_1}")
      endif()
      string(REPLACE " " "" first "${first}")
      list(APPEND names "${function}(${first}")
    elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *([=({;[]|$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# orbalt_unity(<target>): groups the target's C++ sources into batches of at most
# ORBALT_UNITY_BATCH files with no top-level name in common.
function(orbalt_unity target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batches 0)
  set(grouped 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    _orbalt_unity_names(${path} names)
    if(names STREQUAL "ALONE")
      continue()
    endif()
    set(chosen -1)
    foreach(b RANGE ${batches})
      if(b EQUAL batches)
        break()
      endif()
      list(LENGTH batch_${b}_files count)
      if(count GREATER_EQUAL ORBALT_UNITY_BATCH)
        continue()
      endif()
      set(clash FALSE)
      foreach(name IN LISTS names)
        if(name IN_LIST batch_${b}_names)
          set(clash TRUE)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${b})
        break()
      endif()
    endforeach()
    if(chosen EQUAL -1)
      set(chosen ${batches})
      math(EXPR batches "${batches} + 1")
    endif()
    list(APPEND batch_${chosen}_files ${path})
    list(APPEND batch_${chosen}_names ${names})
    math(EXPR grouped "${grouped} + 1")
  endforeach()
  if(grouped LESS 2)
    return()
  endif()
  foreach(b RANGE ${batches})
    if(b EQUAL batches)
      break()
    endif()
    set_source_files_properties(${batch_${b}_files} TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP "b${b}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A class in a batched .cpp with a member of an anonymous-namespace type is fine; GCC warns
    # only because the .cpp is now an included file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Applies orbalt_unity to every library and executable defined under `dir`.
function(orbalt_unity_all dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
      orbalt_unity(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orbalt_unity_all(${subdir})
  endforeach()
endfunction()
