# The field rules of the filters dialog, without a window.
zarnak_add_test(field_rules_test ${CMAKE_CURRENT_LIST_DIR}/field_rules_test.cpp)
target_link_libraries(field_rules_test PRIVATE zarnak_field_rules GTest::gtest_main)
