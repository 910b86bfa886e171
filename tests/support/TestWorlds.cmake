# The sweep of test worlds, run by ctest around the tests (the fixture test_worlds):
#     cmake -DLEDGER=<build>/test-worlds -DSTEP=setup|removed -P TestWorlds.cmake
# Every test process notes its world in the ledger: a file named by its IPC prefix that holds its
# pid and the patterns of what it may leave (its shared memory, its runtime and settings folders).
# A process removes all of it when it ends, also after a failed test or a crash; only a kill (a
# time-out) leaves traces. Worlds whose process still runs are left alone: they are not done.
#   setup:   quietly removes what dead processes of earlier runs left, and forgets their worlds.
#   removed: after this run's tests, lists and removes what any ended process left, and fails
#            when there was anything.
if(NOT LEDGER OR NOT STEP MATCHES "^(setup|removed)$")
    message(FATAL_ERROR "usage: cmake -DLEDGER=<folder> -DSTEP=setup|removed -P TestWorlds.cmake")
endif()

file(GLOB worlds LIST_DIRECTORIES false "${LEDGER}/*")
set(left)
set(checked 0)
foreach(world ${worlds})
    file(STRINGS "${world}" lines)
    list(LENGTH lines count)
    if(count EQUAL 0)
        file(REMOVE "${world}")
        continue()
    endif()
    list(POP_FRONT lines pid)
    if(pid MATCHES "^[0-9]+$" AND EXISTS "/proc/${pid}")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    foreach(pattern ${lines})
        # A pattern is a path, or a path ending in '*'; nothing else reaches the ledger.
        if(NOT pattern MATCHES "^/.+")
            continue()
        endif()
        file(GLOB found LIST_DIRECTORIES true "${pattern}")
        foreach(path ${found})
            list(APPEND left "${path}")
            file(REMOVE_RECURSE "${path}")
        endforeach()
    endforeach()
    file(REMOVE "${world}")
endforeach()

if(STEP STREQUAL "removed")
    list(LENGTH left leftCount)
    message(STATUS "test worlds checked: ${checked}; traces left behind: ${leftCount}")
    if(left)
        list(JOIN left "\n    " listed)
        message(FATAL_ERROR "test processes left these behind (now removed):\n    ${listed}")
    endif()
endif()
