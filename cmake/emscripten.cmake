# Builds the page with emscripten (Debian's package emscripten, or any
# emsdk whose emcc is on the PATH): the toolchain file emscripten ships,
# found beside emcc.
find_program(D88CUT_EMCC emcc)
if(NOT D88CUT_EMCC)
  message(FATAL_ERROR "The page needs emscripten's emcc (package emscripten)")
endif()
# Debian's emcc is a link to a wrapper in emscripten's own directory.
get_filename_component(emcc "${D88CUT_EMCC}" REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH "${emcc}" DIRECTORY)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript optimiser, which runs at link time, needs acorn, which
# Debian installs outside node's own search path.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
