# One static JUCE library from Debian's module sources; every target that needs JUCE links it,
# so it is compiled once per build tree.
set(JUCE_MODULES_DIR /usr/share/juce/modules)
set(ZT_JUCE_MODULES juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_devices juce_audio_formats juce_dsp)

find_package(PkgConfig REQUIRED)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(JACK REQUIRED jack)
pkg_check_modules(CURL REQUIRED libcurl)

set(_juce_sources)
foreach(_m IN LISTS ZT_JUCE_MODULES)
  list(APPEND _juce_sources ${JUCE_MODULES_DIR}/${_m}/${_m}.cpp)
endforeach()

add_library(juce STATIC ${_juce_sources})
target_include_directories(juce SYSTEM PUBLIC ${JUCE_MODULES_DIR} ${JACK_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS})
target_compile_definitions(juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
  JUCE_JACK=1
  JUCE_ALSA=1
  # MP3 goes to libmpg123 (v/audio/files): JUCE's own decoder writes past its arrays on some files.
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
foreach(_m IN LISTS ZT_JUCE_MODULES)
  target_compile_definitions(juce PUBLIC JUCE_MODULE_AVAILABLE_${_m}=1)
endforeach()
# Third-party code: its own warnings are not ours to fix.
target_compile_options(juce PRIVATE -w)
target_link_libraries(juce PUBLIC PkgConfig::ALSA PkgConfig::JUCE_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt)
