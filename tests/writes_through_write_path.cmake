cmake_minimum_required(VERSION 3.25)
# Fails when a source file outside the HTTP client and the write path sends a write itself: every POST,
# PUT, PATCH and DELETE is described as a write kind and sent through the write path, which looks up a
# lost or late answer instead of taking it as a refusal. Run with -DSOURCE_DIR=<the project's folder>.
set(allowed
    "${SOURCE_DIR}/src/core/network/api_client.cpp"
    "${SOURCE_DIR}/src/shared/services/network/write_path.cpp"
    "${SOURCE_DIR}/src/shared/services/network/write_kinds.cpp")
file(GLOB_RECURSE files "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(offending "")
foreach(file IN LISTS files)
    if(file IN_LIST allowed)
        continue()
    endif()
    # A request's method set, or a write method named, outside the write path.
    file(STRINGS "${file}" lines REGEX "(\\.method[ \t]*=[^=]|\"(POST|PUT|PATCH|DELETE)\")")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^//")
            string(APPEND offending "${file}: ${line}\n")
        endif()
    endforeach()
endforeach()
if(offending)
    message(FATAL_ERROR "Writes sent outside the write path:\n${offending}")
endif()
