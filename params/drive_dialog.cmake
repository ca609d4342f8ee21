# The catalogue drive dialog, Torvex2.
add_library(zarnak_drive_dialog STATIC ${CMAKE_CURRENT_LIST_DIR}/drive_dialog.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/drive_dialog.h)
target_link_libraries(zarnak_drive_dialog PUBLIC zarnak_platform zarnak_catalog Qt6::Widgets)
