# The unit tests as another machine's build runs them (Windows under Wine,
# other Linux machines natively or under qemu-user): GoogleTest built from
# Debian's sources by the same compiler, and a static unit_tests of the
# portable tests and those given, for the runner given, with the binary
# directory the end-to-end tests would use.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own warnings are not the project's to mend.
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

function(quendril_cross_unit_tests runner binary_dir)
  set(portable bbsconfig_test.cpp bulletin_test.cpp consolewriter_test.cpp display_test.cpp dosboxconf_test.cpp progress_test.cpp
    platform_test.cpp ranking_test.cpp replacement_test.cpp runend_test.cpp text_test.cpp userscan_test.cpp busy_board_test.cpp harness.cpp
    test_platform.cpp test_system.cpp)
  list(TRANSFORM portable PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/)
  add_executable(unit_tests ${portable} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${runner})
  target_include_directories(unit_tests PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_compile_definitions(unit_tests PRIVATE
    QUENDRIL_BINARY_DIR="${binary_dir}" QUENDRIL_WINDOWS_DIR="" QUENDRIL_WINE_PREFIX=""
    QUENDRIL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  target_link_libraries(unit_tests PRIVATE quendril_core quendril_fixture gtest_main)
  target_link_options(unit_tests PRIVATE -static)
endfunction()
