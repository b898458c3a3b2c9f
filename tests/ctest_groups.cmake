# Read by CTest before it runs (the test program's TEST_INCLUDE_FILES): adds one
# CTest test per GoogleTest suite of KS_BIN, named "<folder>: <suite>", a long
# suite cut into parts of at most KS_GROUP tests. A sanitizer test program
# spends longer starting and exiting than most of its tests take, so a process
# per test would cost more than the tests themselves.
# A run of one label's tests (KS_CTEST_LABEL, as the test command's window
# tests set it) lists no other program: listing each sanitizer program costs
# as much as a short test.
if(DEFINED ENV{KS_CTEST_LABEL} AND NOT "${KS_LABELS}" STREQUAL "$ENV{KS_CTEST_LABEL}")
    return()
endif()
if(NOT EXISTS "${KS_BIN}")
    add_test("${KS_NAME}_NOT_BUILT" "${KS_NAME}_NOT_BUILT")
    return()
endif()
execute_process(COMMAND "${KS_BIN}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
    message(WARNING "${KS_BIN} --gtest_list_tests failed (${rc}): ${errors}")
    add_test("${KS_NAME}_LIST_FAILED" "${KS_BIN}" --gtest_list_tests)
    return()
endif()

string(REPLACE ";" "" listing "${listing}")
# A parameterised test's comment prints its value, which may hold the
# brackets and backslashes that CMake's lists take as quoting; it goes before
# the listing is split into lines.
string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
string(REPLACE "[" "" listing "${listing}")
string(REPLACE "]" "" listing "${listing}")
string(REPLACE "\\" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    # "  # GetParam() = ..." and "  # TypeParam = ..." follow some names.
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        string(MAKE_C_IDENTIFIER "${suite}" key)
        list(APPEND suites "${suite}")
        set(tests_${key} "")
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
        # Kept before the next match, which clears CMAKE_MATCH_1.
        set(test "${CMAKE_MATCH_1}")
        if(NOT test MATCHES "^DISABLED_")
            list(APPEND tests_${key} "${suite}.${test}")
        endif()
    endif()
endforeach()

# Every test the program lists (but the disabled ones) must be in a group: a
# reading that lost one would leave it unrun with all tests passing.
set(listed 0)
set(grouped 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^  [A-Za-z0-9_/]" AND NOT line MATCHES "^  DISABLED_")
        math(EXPR listed "${listed} + 1")
    endif()
endforeach()
foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    foreach(test IN LISTS tests_${key})
        if(test MATCHES "^${suite}\\.[A-Za-z0-9_/]+$")
            math(EXPR grouped "${grouped} + 1")
        endif()
    endforeach()
endforeach()
if(NOT listed EQUAL grouped)
    message(WARNING "${KS_BIN} lists ${listed} tests, the groups hold ${grouped}")
    add_test("${KS_NAME}_GROUPS_LOST_TESTS" "${CMAKE_COMMAND}" -E false)
    return()
endif()

# A suite whose processes each pay for a costly shared fixture (KS_SUITE_GROUPS,
# "Suite=N" items) is cut into parts of N tests instead.
foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(LENGTH tests_${key} count)
    if(count EQUAL 0)
        continue()
    endif()
    set(group ${KS_GROUP})
    foreach(item IN LISTS KS_SUITE_GROUPS)
        if(item MATCHES "^${suite}=([0-9]+)$")
            set(group ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(count LESS_EQUAL group)
        set(groups "${suite}.*")
        set(names "${KS_PREFIX}${suite}")
    else()
        math(EXPR parts "(${count} + ${group} - 1) / ${group}")
        set(groups "")
        set(names "")
        foreach(part RANGE 1 ${parts})
            math(EXPR first "(${part} - 1) * ${group}")
            list(SUBLIST tests_${key} ${first} ${group} chunk)
            list(JOIN chunk ":" filter)
            list(APPEND groups "${filter}")
            list(APPEND names "${KS_PREFIX}${suite} (${part}/${parts})")
        endforeach()
    endif()
    foreach(name filter IN ZIP_LISTS names groups)
        add_test("${name}" "${KS_BIN}" "--gtest_filter=${filter}")
        # A filter that selects no test fails instead of passing with nothing run.
        set_tests_properties("${name}" PROPERTIES
            ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;KS_HEADLESS=1"
            FAIL_REGULAR_EXPRESSION "\\[==========\\] Running 0 tests from"
            TIMEOUT ${KS_TIMEOUT} LABELS "${KS_LABELS}")
    endforeach()
endforeach()
