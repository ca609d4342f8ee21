# The main window, the about box and the result list, offscreen against the recording
# platform. The screenshots of the windows are written into the build folder.
zarnak_add_test(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/form1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acerca_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/star_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshots_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
target_link_libraries(app_tests PRIVATE zarnak_app zarnak_sample_catalog Qt6::Test)
target_compile_definitions(app_tests PRIVATE ZARNAK_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
