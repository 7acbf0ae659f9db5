# cmake -DPROGRAM=<quorvalen> -DHELPER=<quorvalen-web> -P CheckProgramLinksNoWebEngine.cmake
# The program loads no web engine at start-up: `ldd` lists no Qt WebEngine library for it (nor Qt's OpenGL
# module, which the engine brings). The web-page window's program does load the engine, which shows that the
# check can see it.
foreach(binary PROGRAM HELPER)
    execute_process(COMMAND ldd "${${binary}}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ldd ${${binary}} failed (${status})")
    endif()
    set(${binary}_LIBRARIES "${libraries}")
endforeach()
if(PROGRAM_LIBRARIES MATCHES "libQt6WebEngine[A-Za-z]*\\.so" OR PROGRAM_LIBRARIES MATCHES "libQt6OpenGL[A-Za-z]*\\.so")
    message(FATAL_ERROR "${PROGRAM} links the web engine:\n${PROGRAM_LIBRARIES}")
endif()
if(NOT HELPER_LIBRARIES MATCHES "libQt6WebEngineCore\\.so")
    message(FATAL_ERROR "the web engine was not found among the libraries of ${HELPER}:\n${HELPER_LIBRARIES}")
endif()
