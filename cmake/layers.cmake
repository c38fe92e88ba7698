# The layered libraries and the check that keeps them layered.

# Every source file of the layers, so that the check runs again whenever
# one changes or a file comes or goes.
file(GLOB_RECURSE velt_layered_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/text/*.h ${PROJECT_SOURCE_DIR}/text/*.cpp
  ${PROJECT_SOURCE_DIR}/link/*.h ${PROJECT_SOURCE_DIR}/link/*.cpp
  ${PROJECT_SOURCE_DIR}/measure/*.h ${PROJECT_SOURCE_DIR}/measure/*.cpp
  ${PROJECT_SOURCE_DIR}/logger/*.h ${PROJECT_SOURCE_DIR}/logger/*.cpp
  ${PROJECT_SOURCE_DIR}/publish/*.h ${PROJECT_SOURCE_DIR}/publish/*.cpp
  ${PROJECT_SOURCE_DIR}/archive/*.h ${PROJECT_SOURCE_DIR}/archive/*.cpp
  ${PROJECT_SOURCE_DIR}/reports/*.h ${PROJECT_SOURCE_DIR}/reports/*.cpp
  ${PROJECT_SOURCE_DIR}/ui/*.h ${PROJECT_SOURCE_DIR}/ui/*.cpp
  ${PROJECT_SOURCE_DIR}/web/*.h ${PROJECT_SOURCE_DIR}/web/*.cpp
  ${PROJECT_SOURCE_DIR}/tools/*.h ${PROJECT_SOURCE_DIR}/tools/*.cpp
  ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp)
set(velt_layers_stamp ${PROJECT_BINARY_DIR}/layers-checked.stamp)
add_custom_command(OUTPUT ${velt_layers_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${velt_layers_stamp}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
  DEPENDS ${velt_layered_sources} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
          ${PROJECT_SOURCE_DIR}/cmake/layer_order.cmake
  COMMENT "Checking that every include reaches down the layers"
  VERBATIM)
add_custom_target(velt_layers_checked DEPENDS ${velt_layers_stamp})

# velt_layer_library(NAME SOURCES...): the library of one folder. Its
# includes are checked before it is compiled; what it links is said in its
# folder, PUBLIC for the layers below it.
function(velt_layer_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC VELT_VERSION="${PROJECT_VERSION}")
  add_dependencies(${name} velt_layers_checked)
endfunction()

# velt_precompile(TARGET HEADERS...): with VELT_PRECOMPILE, the Qt headers a
# library uses parsed once for all its files rather than once a file. With
# clang this takes the windows' and the tests' compile to well under half;
# gcc's precompiled headers gain nothing here, and the release build, file
# by file without them, keeps every file's includes honest.
function(velt_precompile target)
  if(VELT_PRECOMPILE)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
