# The part of the test suite the Debian build runs (debian/rules, unless
# DEB_BUILD_OPTIONS has nocheck): quick, and needing nothing but the build
# itself (no database, browser, server or network of its own). The replay
# file and its checker, the simulation's own arithmetic, and the verifier
# program held to the game's --verify, on the programs as they are packaged.
find_package(GTest REQUIRED)
set(ZEL_T "${CMAKE_SOURCE_DIR}/tests")
add_executable(zelvoro_package_tests
  ${ZEL_T}/replay/replay_file_test.cpp ${ZEL_T}/replay/replay_checker_test.cpp
  ${ZEL_T}/engine/det_math_test.cpp ${ZEL_T}/engine/decimal_test.cpp
  ${ZEL_T}/e2e/verifier_program_test.cpp
  ${ZEL_T}/support/test_world.cpp ${ZEL_T}/replay/replay_fixture.cpp
  ${ZEL_T}/replay/replay_corpus.cpp)
target_include_directories(zelvoro_package_tests PRIVATE ${ZEL_T})
target_link_libraries(zelvoro_package_tests PRIVATE zelvoro_app GTest::gtest GTest::gtest_main)
target_compile_definitions(zelvoro_package_tests PRIVATE ZELVORO_BINARY="$<TARGET_FILE:zelvoro>"
  ZELVORO_VERIFY_BINARY="$<TARGET_FILE:zelvoro-verify>"
  ZELVORO_FUZZ_REPLAY_SEEDS="${CMAKE_SOURCE_DIR}/fuzz/seeds/fuzz_replay")
add_dependencies(zelvoro_package_tests zelvoro zelvoro-verify)
# The programs of a packaged build find their pictures beside themselves
# once installed; here, in the source.
add_test(NAME Package.FastChecks COMMAND zelvoro_package_tests)
set_tests_properties(Package.FastChecks PROPERTIES TIMEOUT 600 ENVIRONMENT
  "ZELVORO_ASSETS=${CMAKE_SOURCE_DIR}/assets;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
