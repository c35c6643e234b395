# Writes a C++ header of string constants from text files:
#   cmake -DOUT=header.hpp -DNAMES=kName,... -DFILES=a.js,... -P embed_text.cmake
# (commas, not CMake lists: a list does not pass through a build command whole)
# Each file becomes `inline constexpr const char* kName = R"…"` with its text as
# it stands; files joined by "+" (a.js+b.js) become one constant, their texts
# one after the other.
set(text "#pragma once\n// Made from files at build time; edit those instead.\n\n")
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" FILES "${FILES}")
foreach(name files IN ZIP_LISTS NAMES FILES)
  string(REPLACE "+" ";" files "${files}")
  string(APPEND text "inline constexpr const char* ${name} =")
  foreach(file IN LISTS files)
    file(READ "${file}" content)
    string(FIND "${content}" ")KESTRUNE_TEXT\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the raw string's end marker")
    endif()
    string(APPEND text "\n    R\"KESTRUNE_TEXT(${content})KESTRUNE_TEXT\"")
  endforeach()
  string(APPEND text ";\n\n")
endforeach()
# Written only when changed, so that what includes it is not rebuilt for nothing.
file(WRITE "${OUT}.new" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
