# The Create Catalog command (Qt): the save dialog, the banner and the messages around the writer.
add_library(zarnak_create_catalog STATIC ${CMAKE_CURRENT_SOURCE_DIR}/create_catalog.cpp)
target_include_directories(zarnak_create_catalog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarnak_create_catalog PUBLIC zarnak_list_writer zarnak_platform Qt6::Widgets)
