# The model checker page's build: Debian's emscripten, to WebAssembly.
# emcc's optimizer runs under the machine's node, which finds emscripten's own
# modules only through NODE_PATH; the web presets set it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
