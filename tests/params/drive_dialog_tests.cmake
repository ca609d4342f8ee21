# The drive dialog against made-up drive lists, and the real drive list of this machine. The
# screenshots of the dialog are written into the build folder.
zarnak_add_test(drive_dialog_tests
  ${CMAKE_CURRENT_LIST_DIR}/drive_dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drive_list_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
target_link_libraries(drive_dialog_tests PRIVATE zarnak_drive_dialog Qt6::Test)
target_compile_definitions(drive_dialog_tests PRIVATE ZARNAK_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")

# From the main window's Drive command to a search of the chosen folder.
if(TARGET zarnak_app)
  zarnak_add_test(drive_dialog_app_tests
    ${CMAKE_CURRENT_LIST_DIR}/drive_dialog_app_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
  target_link_libraries(drive_dialog_app_tests PRIVATE zarnak_app zarnak_drive_dialog
                                                       zarnak_sample_catalog Qt6::Test)
endif()
