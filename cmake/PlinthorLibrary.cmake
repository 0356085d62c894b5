# plinthor_library(NAME DEP...): a static library of src/NAME/*.cpp that links
# the libraries of the folders it depends on. The declared dependencies are
# recorded for the layering check.
set_property(GLOBAL PROPERTY PLINTHOR_LAYERS "")
set_property(GLOBAL PROPERTY PLINTHOR_LIBRARIES "")

function(plinthor_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(plinthor_${name} STATIC ${srcs})
  target_include_directories(plinthor_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(plinthor_${name} PUBLIC plinthor_thirdparty)
  foreach(dep ${ARGN})
    target_link_libraries(plinthor_${name} PUBLIC plinthor_${dep})
  endforeach()
  # Record "name:dep1,dep2" with the transitive closure resolved here.
  set(closure ${ARGN})
  foreach(dep ${ARGN})
    get_property(sub GLOBAL PROPERTY PLINTHOR_DEPS_${dep})
    list(APPEND closure ${sub})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY PLINTHOR_DEPS_${name} ${closure})
  string(REPLACE ";" "," joined "${closure}")
  set_property(GLOBAL APPEND PROPERTY PLINTHOR_LAYERS "${name}:${joined}")
  set_property(GLOBAL APPEND PROPERTY PLINTHOR_LIBRARIES plinthor_${name})
endfunction()

# Writes the layer table and adds the check that runs at build time.
function(plinthor_layer_check)
  get_property(layers GLOBAL PROPERTY PLINTHOR_LAYERS)
  string(REPLACE ";" "\n" text "${layers}")
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${text}\n")
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp
       ${CMAKE_SOURCE_DIR}/src/*.inc)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layer_check.stamp
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DLAYERS=${CMAKE_BINARY_DIR}/layers.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layer_check.stamp
    DEPENDS ${all} ${CMAKE_BINARY_DIR}/layers.txt ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that includes follow the layers")
  add_custom_target(layer_check ALL DEPENDS ${CMAKE_BINARY_DIR}/layer_check.stamp)
endfunction()
