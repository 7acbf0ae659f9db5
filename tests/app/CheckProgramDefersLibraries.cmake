# cmake -DPROGRAM=<quorvalen> -P CheckProgramDefersLibraries.cmake
# The program starts without the libraries it loads on first use (TLS, HTTP, sound), nor Qt Network, which
# its private sockets do without: `ldd` lists none of them, nor anything they bring. Each costs resident
# memory at every start, and a start without an account needs none of them. libc must be listed, which shows that the check can see the program's libraries.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
if(NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "libc was not found among the libraries of ${PROGRAM}:\n${libraries}")
endif()
foreach(deferred libssl libcrypto libcurl libpulse libQt6Network)
    if(libraries MATCHES "${deferred}[-.a-z]*\\.so")
        message(FATAL_ERROR "${PROGRAM} links ${deferred} at start:\n${libraries}")
    endif()
endforeach()
