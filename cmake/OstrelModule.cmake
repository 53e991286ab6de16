# ostrel_module(NAME SOURCES... [DEPS targets...])
# Declares the static library ostrel_<NAME> for one subsystem folder.
function(ostrel_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(ostrel_${name} STATIC ${ARG_SOURCES})
  target_include_directories(ostrel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ostrel_${name} PUBLIC ${ARG_DEPS})
endfunction()

# ostrel_test(NAME SOURCES... [DEPS targets...] [PROPERTIES name value...])
# One GoogleTest executable, each case registered with CTest when the tests run;
# PROPERTIES are CTest properties given to every case.
function(ostrel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    OSTREL_CONFORMANCE_DIR="${OSTREL_CONFORMANCE_DIR}"
    OSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OSTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties "")
  if(ARG_PROPERTIES)
    set(properties PROPERTIES ${ARG_PROPERTIES})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
endfunction()

# ostrel_program(TARGET)
# Settings shared by the shipped programs and the ones the tests and benchmarks
# run in their place. Agents start the program thousands of times a day, and
# most of its start-up would be the dynamic loader: with the C++ runtime linked
# in (and libcurl opened only by a request, http/curl_table.h), it maps the C
# library alone.
function(ostrel_program target)
  if(OSTREL_STATIC_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
