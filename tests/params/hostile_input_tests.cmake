# A megabyte of text, thousands of digits, non-Latin and control characters into every field of
# the filters dialog, by setText, by clipboard paste and typed key by key.
if(ZARNAK_GUI)
  zarnak_add_test(hostile_input_tests
    ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
  target_link_libraries(hostile_input_tests PRIVATE zarnak_filters_dialog Qt6::Test)
endif()
