# The filters dialog driven with real keystrokes against the recording platform, its diagram,
# and a search over a small catalogue with the rectangle it stores. The screenshot of the
# dialog is written into the build folder.
zarnak_add_test(filters_dialog_tests
  ${CMAKE_CURRENT_LIST_DIR}/filters_dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filters_diagram_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
target_link_libraries(filters_dialog_tests PRIVATE zarnak_filters_dialog zarnak_sample_catalog
                                                   Qt6::Test)
target_compile_definitions(filters_dialog_tests PRIVATE ZARNAK_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")

# From the main window's Filters command to a search with the stored rectangle.
if(TARGET zarnak_app)
  zarnak_add_test(filters_dialog_app_tests
    ${CMAKE_CURRENT_LIST_DIR}/filters_dialog_app_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
  target_link_libraries(filters_dialog_app_tests PRIVATE zarnak_app zarnak_filters_dialog
                                                         zarnak_sample_catalog Qt6::Test)
endif()
