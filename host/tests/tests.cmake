# The host's tests: display-free unit tables (GoogleTest) and real-window tests under X (label "display"),
# driven from Node through the probe executables built here with test settings compiled in.
find_package(GTest REQUIRED)
include(GoogleTest)
find_program(MINISIGN minisign REQUIRED)
find_program(OPENSSL openssl REQUIRED)
find_program(NODE node REQUIRED)

# Test-only key and certificate, made once per build tree. They never reach the shipped executable.
set(_testkeys ${CMAKE_CURRENT_BINARY_DIR}/test-keys)
file(MAKE_DIRECTORY ${_testkeys})
if(NOT EXISTS ${_testkeys}/update.pub)
  execute_process(COMMAND ${MINISIGN} -G -W -f -p ${_testkeys}/update.pub -s ${_testkeys}/update.key
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${MINISIGN} -G -W -f -p ${_testkeys}/other.pub -s ${_testkeys}/other.key
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT EXISTS ${_testkeys}/server.pem)
  execute_process(
    COMMAND ${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650
            -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE
            -keyout ${_testkeys}/server.key -out ${_testkeys}/server.pem
    OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

# Compiled into the probes. Two build trees on one machine running their display tests at once must differ here,
# or each one's stand-in service answers the other's probes.
set(WORKBENCH_TEST_SERVICE_PORT 18687 CACHE STRING "Loopback port of the service stand-in of the host's display tests")
set(WORKBENCH_TEST_UPDATE_PORT 18443 CACHE STRING "Loopback port of the update server of the host's display tests")

embed_assets(${_gen}/fixture_assets.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/dist fixture_assets)

add_executable(workbench-host-unit
  tests/assets.test.cpp tests/bridge.test.cpp tests/policy.test.cpp tests/updater.test.cpp tests/startup.test.cpp
  ${_gen}/fixture_assets.cpp)
target_link_libraries(workbench-host-unit PRIVATE workbench-host-gtk workbench-dist-assets GTest::gtest_main)
target_compile_options(workbench-host-unit PRIVATE ${_warnings})
target_compile_definitions(workbench-host-unit PRIVATE
  WB_TEST_KEYS="${_testkeys}" WB_MINISIGN="${MINISIGN}" WB_FIXTURE_DIST="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/dist"
  WB_DIST_DIR="${WORKBENCH_DIST_DIR}")
host_settings(workbench-host-unit VERSION ${WORKBENCH_VERSION} SERVICE http://127.0.0.1:${WORKBENCH_TEST_SERVICE_PORT}
              ENDPOINT https://127.0.0.1:${WORKBENCH_TEST_UPDATE_PORT}/download/console/latest.json
              PUBKEY_FILE ${_testkeys}/update.pub CA_FILE ${_testkeys}/server.pem)
set_target_properties(workbench-host-unit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
gtest_discover_tests(workbench-host-unit TEST_PREFIX "host." DISCOVERY_TIMEOUT 30
                     PROPERTIES ENVIRONMENT "LANG=C.UTF-8")

# Probe executables: the current version and the "next" one that the update test installs.
foreach(_probe IN ITEMS workbench-probe workbench-probe-next)
  add_executable(${_probe} tests/probe.cpp)
  target_link_libraries(${_probe} PRIVATE workbench-host-gtk workbench-dist-assets)
  set_target_properties(${_probe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()
set(_probe_settings SERVICE http://127.0.0.1:${WORKBENCH_TEST_SERVICE_PORT}
    ENDPOINT https://127.0.0.1:${WORKBENCH_TEST_UPDATE_PORT}/download/console/latest.json
    PUBKEY_FILE ${_testkeys}/update.pub CA_FILE ${_testkeys}/server.pem DEVTOOLS ON)
host_settings(workbench-probe VERSION ${WORKBENCH_VERSION} ${_probe_settings})
host_settings(workbench-probe-next VERSION 0.0.2 ${_probe_settings})

if(TARGET workbench-service)
  set(_service_bin $<TARGET_FILE:workbench-service>)
else()
  set(_service_bin ${WORKBENCH_ROOT}/build/bin/workbench-service)
endif()
set(_display_env
  "LANG=C.UTF-8"
  "WB_PROBE=${CMAKE_CURRENT_BINARY_DIR}/workbench-probe"
  "WB_PROBE_NEXT=${CMAKE_CURRENT_BINARY_DIR}/workbench-probe-next"
  "WB_HOST=$<TARGET_FILE:workbench>"
  "WB_TEST_KEYS=${_testkeys}"
  "WB_DIST_DIR=${WORKBENCH_DIST_DIR}"
  "WB_SERVICE_PORT=${WORKBENCH_TEST_SERVICE_PORT}"
  "WB_UPDATE_PORT=${WORKBENCH_TEST_UPDATE_PORT}"
  "WB_SERVICE_BIN=${_service_bin}")
foreach(_suite IN ITEMS window bridge update)
  add_test(NAME host.display.${_suite}
           COMMAND ${NODE} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/tests/${_suite}.test.mjs)
  set_tests_properties(host.display.${_suite} PROPERTIES
    LABELS display ENVIRONMENT "${_display_env}" RESOURCE_LOCK host-display TIMEOUT 180)
endforeach()
