# The filters dialog, filt, with the diagram it shows.
add_library(zarnak_filters_dialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/filters_dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/filters_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/filters_diagram.cpp ${CMAKE_CURRENT_LIST_DIR}/filters_diagram.h)
target_link_libraries(zarnak_filters_dialog PUBLIC zarnak_field_rules zarnak_platform Qt6::Widgets)
