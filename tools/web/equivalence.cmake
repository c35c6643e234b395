# The light core of the preview, built to a standalone WebAssembly module that
# runs the equivalence set's drives; equivalence.mjs runs it under node and
# compares its frames with those of Kestrune.asi itself (scripts/test).
set(src ${PROJECT_SOURCE_DIR}/src)
set(tools ${PROJECT_SOURCE_DIR}/tools)
add_executable(kestrune_equivalence ${CMAKE_CURRENT_LIST_DIR}/equivalence.cpp
  ${src}/host/host_port_memory.cpp
  ${src}/host/os_web.cpp
  ${src}/lights/highlight.cpp
  ${src}/lights/light_cycles.cpp
  ${src}/lights/light_pattern.cpp
  ${src}/lights/texture_capture.cpp
  ${src}/lights/toggle_control.cpp
  ${src}/shell/ini_file.cpp
  ${tools}/modelfile/light_run.cpp
  ${tools}/modelfile/model.cpp
  ${tools}/modelfile/reader.cpp
  ${tools}/modelfile/verdict.cpp
  ${tools}/modelfile/writer.cpp
  ${tools}/preview/drive_loop.cpp
  ${tools}/preview/drive_settings.cpp
  ${tools}/preview/equivalence_cases.cpp
  ${tools}/preview/model_description.cpp
  ${tools}/preview/model_file.cpp
  ${tools}/preview/simulate.cpp
  ${tools}/preview/timeline.cpp)
target_include_directories(kestrune_equivalence PRIVATE ${src} ${tools} ${tools}/preview ${PROJECT_SOURCE_DIR}/testhost)
# The readers throw inside themselves: WebAssembly's own exceptions, which
# need no JavaScript glue; a standalone module whose few system imports the
# script stubs.
set(equivalence_flags -O2 -fwasm-exceptions)
target_compile_options(kestrune_equivalence PRIVATE ${KESTRUNE_WARNINGS} ${equivalence_flags})
target_link_options(kestrune_equivalence PRIVATE ${equivalence_flags} -sSTANDALONE_WASM --no-entry -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_malloc,_free)
set_target_properties(kestrune_equivalence PROPERTIES SUFFIX ".wasm")
