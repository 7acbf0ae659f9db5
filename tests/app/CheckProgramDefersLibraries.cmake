# cmake -DPROGRAM=<quorvalen> -DMEDIA_PLUGIN=<quorvalen-media.so> -P CheckProgramDefersLibraries.cmake
# The program starts without the libraries it loads on first use (TLS, HTTP, sound, and the call's media
# engine with its codecs, echo canceller and cameras), nor Qt Network, which its private sockets do without:
# `ldd` lists none of them, nor anything they bring. Each costs resident memory at every start, and a start
# without an account needs none of them. libc must be listed, which shows that the check can see the
# program's libraries; the media plug-in must lie beside the program and bring the media libraries itself.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} failed (${status})")
endif()
if(NOT libraries MATCHES "libc\\.so")
    message(FATAL_ERROR "libc was not found among the libraries of ${PROGRAM}:\n${libraries}")
endif()
set(media_libraries libavcodec libavutil libspeex libv4l2 libwebrtc_audio_processing)
foreach(deferred libssl libcrypto libcurl libpulse libQt6Network ${media_libraries})
    if(libraries MATCHES "${deferred}[-.a-z]*\\.so")
        message(FATAL_ERROR "${PROGRAM} links ${deferred} at start:\n${libraries}")
    endif()
endforeach()

get_filename_component(program_folder "${PROGRAM}" DIRECTORY)
get_filename_component(plugin_folder "${MEDIA_PLUGIN}" DIRECTORY)
if(NOT EXISTS "${MEDIA_PLUGIN}" OR NOT program_folder STREQUAL plugin_folder)
    message(FATAL_ERROR "the call's media plug-in ${MEDIA_PLUGIN} is not beside ${PROGRAM}")
endif()
execute_process(COMMAND ldd "${MEDIA_PLUGIN}" OUTPUT_VARIABLE plugin_libraries RESULT_VARIABLE status)
foreach(media ${media_libraries})
    if(NOT status EQUAL 0 OR NOT plugin_libraries MATCHES "${media}[-.a-z0-9]*\\.so")
        message(FATAL_ERROR "the media plug-in does not link ${media} (${status}):\n${plugin_libraries}")
    endif()
endforeach()
