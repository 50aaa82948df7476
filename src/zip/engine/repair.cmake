# The repair of damaged ZIP archives, a library of its own that the engine's ConvertArchive calls.
# Included from the engine's folder.
add_library(tarnwick_repair STATIC
  ${CMAKE_CURRENT_LIST_DIR}/repair.h ${CMAKE_CURRENT_LIST_DIR}/repair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_format.h ${CMAKE_CURRENT_LIST_DIR}/repair_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_source.h ${CMAKE_CURRENT_LIST_DIR}/repair_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_check.h ${CMAKE_CURRENT_LIST_DIR}/repair_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_locate.h ${CMAKE_CURRENT_LIST_DIR}/repair_locate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_writer.h ${CMAKE_CURRENT_LIST_DIR}/repair_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_verify.h ${CMAKE_CURRENT_LIST_DIR}/repair_verify.cpp
)
target_include_directories(tarnwick_repair PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tarnwick_repair PUBLIC Qt6::Core tarnwick_tempfiles PRIVATE ZLIB::ZLIB PkgConfig::LIBZIP)
tarnwick_warnings(tarnwick_repair)
