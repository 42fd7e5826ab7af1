# The current source folder and the named subfolders of it, as absolute paths.
function(orvy_folders out)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder ${ARGN})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# One static library per source folder: every .cpp in the folder is part of it, so adding a file
# needs no build edit. FOLDERS are subfolders whose files belong to the same library (the engine's
# protocol folders). A folder with no sources yet is an interface library with the same name.
function(orvy_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;FOLDERS" ${ARGN})
  orvy_folders(dirs ${ARG_FOLDERS})
  list(TRANSFORM dirs APPEND /*.cpp OUTPUT_VARIABLE source_globs)
  list(TRANSFORM dirs APPEND /*.h OUTPUT_VARIABLE header_globs)
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Tests of one folder: files are grouped by the label in their name and each group becomes one
# executable: foo_test.cpp is "unit", foo_x11_test.cpp "x11", and likewise dbus, peer, e2e and package.
# FOLDERS are subfolders whose tests join the folder's executables; the folder is on their include
# path, so they find the helpers it shares. PROPERTIES are further test properties of every test of
# the folder (e.g. FIXTURES_REQUIRED).
function(orvy_tests prefix)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;PROPERTIES;FOLDERS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  orvy_folders(dirs ${ARG_FOLDERS})
  list(TRANSFORM dirs APPEND /*_test.cpp OUTPUT_VARIABLE test_globs)
  file(GLOB files CONFIGURE_DEPENDS ${test_globs})
  foreach(label unit x11 dbus peer e2e package)
    set(group "")
    foreach(f ${files})
      get_filename_component(n ${f} NAME)
      if(label STREQUAL "unit")
        if(NOT n MATCHES "_(x11|dbus|peer|e2e|package)_test\\.cpp$")
          list(APPEND group ${f})
        endif()
      elseif(n MATCHES "_${label}_test\\.cpp$")
        list(APPEND group ${f})
      endif()
    endforeach()
    if(group)
      set(exe ${prefix}_${label}_tests)
      add_executable(${exe} ${group})
      set_target_properties(${exe} PROPERTIES AUTOMOC ON)
      if(ARG_FOLDERS)
        target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
      endif()
      target_link_libraries(${exe} PRIVATE ${ARG_LIBS} orvy_test_support orvy_test_environment GTest::gmock
        GTest::gtest_main)
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
        # One variable per property: gtest_discover_tests flattens a two-element ENVIRONMENT list and the
        # second variable would be lost.
        ENVIRONMENT "ORVY_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
        ENVIRONMENT_MODIFICATION "ORVY_FIXTURES_DIR=set:${PROJECT_SOURCE_DIR}/tests/fixtures")
    endif()
  endforeach()
endfunction()
