# The WebAssembly Flash emulator the Flash window plays movies with, taken from the npm registry
# at configure time into the build tree: one pinned version whose package checksum is checked,
# so nothing is fetched while a program runs. Sets OMBRIX_FLASH_EMULATOR_DIR.
set(OMBRIX_FLASH_EMULATOR_PACKAGE "@ruffle-rs/ruffle")
set(OMBRIX_FLASH_EMULATOR_VERSION "0.6.0")
set(OMBRIX_FLASH_EMULATOR_SHA256 "f434cc95704c2cd594c8e0f06ae2dffa808b434da6723632c46b0e6a905c2a40")
set(OMBRIX_FLASH_EMULATOR_DIR "${CMAKE_BINARY_DIR}/flash-emulator/${OMBRIX_FLASH_EMULATOR_VERSION}")

if(NOT EXISTS "${OMBRIX_FLASH_EMULATOR_DIR}/ruffle.js")
    set(download "${CMAKE_BINARY_DIR}/flash-emulator/download")
    set(tarball "${download}/ruffle-rs-ruffle-${OMBRIX_FLASH_EMULATOR_VERSION}.tgz")
    file(MAKE_DIRECTORY "${download}")
    find_program(OMBRIX_NPM npm)
    if(NOT OMBRIX_NPM)
        message(FATAL_ERROR "npm is needed once to fetch the Flash emulator (scripts/setup installs it)")
    endif()
    # A registry that stumbles once should not fail the whole configure: three attempts.
    foreach(attempt 1 2 3)
        execute_process(COMMAND "${OMBRIX_NPM}" pack --silent
                                "${OMBRIX_FLASH_EMULATOR_PACKAGE}@${OMBRIX_FLASH_EMULATOR_VERSION}"
                        WORKING_DIRECTORY "${download}" RESULT_VARIABLE npm_result ERROR_VARIABLE npm_error
                        OUTPUT_QUIET)
        if(npm_result EQUAL 0 AND EXISTS "${tarball}")
            break()
        endif()
        message(STATUS "npm pack of the Flash emulator failed (attempt ${attempt}): ${npm_error}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 5)
    endforeach()
    if(NOT npm_result EQUAL 0 OR NOT EXISTS "${tarball}")
        message(FATAL_ERROR "npm pack of the Flash emulator failed: ${npm_error}")
    endif()
    file(SHA256 "${tarball}" actual)
    if(NOT actual STREQUAL OMBRIX_FLASH_EMULATOR_SHA256)
        file(REMOVE "${tarball}")
        message(FATAL_ERROR "the Flash emulator package has checksum ${actual}, expected ${OMBRIX_FLASH_EMULATOR_SHA256}")
    endif()
    file(REMOVE_RECURSE "${download}/unpacked")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${download}/unpacked")
    file(REMOVE_RECURSE "${OMBRIX_FLASH_EMULATOR_DIR}")
    file(RENAME "${download}/unpacked/package" "${OMBRIX_FLASH_EMULATOR_DIR}")
    file(REMOVE_RECURSE "${download}")
    message(STATUS "Flash emulator ${OMBRIX_FLASH_EMULATOR_VERSION} installed into ${OMBRIX_FLASH_EMULATOR_DIR}")
endif()
