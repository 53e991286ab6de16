# Configures a scratch build folder (no build) twice, the second time with
# other settings, and reads what each configure wrote: a setting left empty
# must follow the settings it is made of, where a cached default would keep
# the first configure's values.
#   cmake -DSOURCE_DIR=... -DTREE=... -DGENERATOR=... -DCXX_COMPILER=... -P build_settings_test.cmake

file(REMOVE_RECURSE "${TREE}")
set(failures "")

# SETTINGS: -D options of this configure. PAIRS: texts the generated pairs unit
# must hold. OBSERVABILITY: texts the configured observability policy must hold.
function(configure_expecting)
  cmake_parse_arguments(ARG "" "" "SETTINGS;PAIRS;OBSERVABILITY" ${ARGN})
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${TREE}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DOSTREL_BUILD_TESTS=OFF ${ARG_SETTINGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure with ${ARG_SETTINGS} failed (${status}):\n${output}")
  endif()
  foreach(kind IN ITEMS PAIRS OBSERVABILITY)
    if(kind STREQUAL "PAIRS")
      file(READ "${TREE}/src/app/embedded_pairs.cpp" text)
    else()
      file(READ "${TREE}/src/app/pairs/policy1.kdl" text)
    endif()
    foreach(want IN LISTS ARG_${kind})
      string(FIND "${text}" "${want}" at)
      if(at EQUAL -1)
        string(APPEND failures "after ${ARG_SETTINGS}: ${kind} lacks ${want}\n")
      endif()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

configure_expecting(SETTINGS -DOSTREL_FORGE_HOST=forge-a.test -DOSTREL_SSM_PREFIX=/a
  PAIRS [["https://forge-a.test/swagger.v1.json"]]
  OBSERVABILITY [[ssm "/a/signoz/url"]] [[ssm "/a/signoz/api-key"]])
# A host that names its scheme keeps it, without a second one in front.
configure_expecting(SETTINGS -DOSTREL_FORGE_HOST=http://127.0.0.1:18080 -DOSTREL_SSM_PREFIX=/b
  PAIRS [["http://127.0.0.1:18080/swagger.v1.json"]]
  OBSERVABILITY [[ssm "/b/signoz/url"]] [[ssm "/b/signoz/api-key"]])

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
