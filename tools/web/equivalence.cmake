# The light core of the preview, built to a standalone WebAssembly module that
# runs the equivalence set's drives; equivalence.mjs runs it under node and
# compares its frames with those of Kestrune.asi itself (scripts/test).
add_executable(kestrune_equivalence ${CMAKE_CURRENT_LIST_DIR}/equivalence.cpp)
target_link_libraries(kestrune_equivalence PRIVATE kestrune_web_code)
target_link_options(kestrune_equivalence PRIVATE -sEXPORTED_FUNCTIONS=_malloc,_free)
set_target_properties(kestrune_equivalence PROPERTIES SUFFIX ".wasm")
