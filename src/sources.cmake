# The plugin's sources that other builds compile too, by what they do; the
# plugin's build (src/CMakeLists.txt) and the WebAssembly build
# (tools/web/CMakeLists.txt) read them here. KESTRUNE_SYSTEM picks the
# operating-system seam.
set(KESTRUNE_LIGHT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lights/highlight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights/light_cycles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights/light_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights/texture_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lights/toggle_control.cpp)
# The reading of light patterns.
set(KESTRUNE_PATTERN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lights/light_pattern.cpp)
# The settings file, over the operating-system seam.
set(KESTRUNE_SETTINGS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell/ini_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host/os_${KESTRUNE_SYSTEM}.cpp)
