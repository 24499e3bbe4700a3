# qv_subsystem(NAME [DEPS lib...])
#   Makes the static library qv_NAME from every .cpp of the calling folder
#   (not its subfolders).  Headers are included as "folder/file.h" from src/.
function(qv_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(qv_${name} STATIC ${sources})
  target_include_directories(qv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # DEPS documents what the folder uses: folders of the floors below it
  # (tests/floors checks the includes).  The libraries are not linked to
  # each other: every program links all of them in one group, and links
  # declared here would repeat them after the group, outside it.
  if(ARG_SYSTEM)
    target_link_libraries(qv_${name} PUBLIC ${ARG_SYSTEM})
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_ALL_LIBRARIES qv_${name})
endfunction()

# Every subsystem library made so far, for programs that link the whole tree.
function(qv_all_libraries out)
  get_property(libs GLOBAL PROPERTY QV_ALL_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# qv_unit_tests(NAME LIBS lib...)
#   One GoogleTest program per test folder, from every *_test.cpp in it,
#   with the hook tables filled as the program fills them at start-up
#   (tests/support/hook_tables.cpp).  It links every subsystem; LIBS is
#   kept as documentation of what the tests are about.
function(qv_unit_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fakes/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources} ${CMAKE_SOURCE_DIR}/tests/support/hook_tables.cpp)
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  qv_all_libraries(libs)
  target_link_libraries(${name}_tests PRIVATE -Wl,--start-group ${libs} -Wl,--end-group GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name}_tests PRIVATE QV_BIN_DIR="${QV_BIN_DIR}" QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
