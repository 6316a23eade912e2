# tarvo_library(<folder> [DEPS targets...] [EXCLUDE files...]): one static library from every
# .cpp of a folder but the excluded ones. The library is named tarvo_<folder>; headers are
# included as "<folder>/<file>.h".
function(tarvo_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(tarvo_${folder} STATIC ${sources})
  target_include_directories(tarvo_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tarvo_${folder} PUBLIC tarvo_flags ${ARG_DEPS})
endfunction()
