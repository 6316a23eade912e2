# tarvo_library(<folder> [DEPS targets...]): one static library from every .cpp of a folder.
# The library is named tarvo_<folder>; headers are included as "<folder>/<file>.h".
function(tarvo_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(tarvo_${folder} STATIC ${sources})
  target_include_directories(tarvo_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tarvo_${folder} PUBLIC tarvo_flags ${ARG_DEPS})
endfunction()
