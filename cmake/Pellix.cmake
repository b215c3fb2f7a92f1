# pellix_folder_library(NAME [DEPS ...]): a static library of every *.cpp in the
# current folder, with the repo root on the include path.
function(pellix_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# pellix_test_folder(NAME [DEPS ...] [PROCESS_TABLE pattern]): one GoogleTest
# executable of every *.cpp in the current tests folder. The tests matching
# PROCESS_TABLE (a gtest filter) never run beside one another: some fill the
# machine's table of open files, others look a process up in it.
function(pellix_test_folder name)
  cmake_parse_arguments(ARG "" "PROCESS_TABLE" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${name} ${sources})
  set_target_properties(tests_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} pellix_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(tests_${name} PRIVATE
    PELLIX_FIXTURES="${PELLIX_FIXTURES}"
    PELLIX_BUILD_DIR="${CMAKE_BINARY_DIR}"
    PELLIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(ARG_PROCESS_TABLE)
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_PROCESS_TABLE}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_PROCESS_TABLE}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RESOURCE_LOCK process_table)
  else()
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
