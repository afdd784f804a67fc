# The project built for another host, in a build tree of its own:
#   d88cut_windows_build(TARGET BINARY_DIR [CMAKE_ARGS...] [INSTALL_COMMAND...])
#     the Windows executable, cross-built with MinGW-w64, for the tests under
#     Wine (tests/CMakeLists.txt) and for the zip (cmake/windows-package.cmake);
#   d88cut_web_build(TARGET BINARY_DIR [CMAKE_ARGS...] [INSTALL_COMMAND...])
#     the web page, built with emscripten, for its test and for the release
#     (cmake/web-package.cmake).
# The host's compiler and linker flags (CXXFLAGS and LDFLAGS, as a
# distribution's build exports them, and CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, which CMake makes of them) are for the host's
# compiler: MinGW's linker knows no `-z relro`, nor does emcc. A cross-build
# starts with flags of its own, empty, and the project adds what its host
# needs (CMakeLists.txt: the exe static and hardened).
include_guard(GLOBAL)
include(ExternalProject)

function(d88cut_cross_build target binaryDir toolchain)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "CMAKE_ARGS;INSTALL_COMMAND")
  if(NOT arg_INSTALL_COMMAND)
    set(arg_INSTALL_COMMAND ${CMAKE_COMMAND} -E true)  # nothing to install
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binaryDir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
               -DCMAKE_BUILD_TYPE=Release
               ${arg_CMAKE_ARGS}
    CMAKE_CACHE_ARGS -DCMAKE_CXX_FLAGS:STRING= -DCMAKE_EXE_LINKER_FLAGS:STRING=
    INSTALL_COMMAND ${arg_INSTALL_COMMAND}
    BUILD_ALWAYS ON
  )
endfunction()

function(d88cut_windows_build target binaryDir)
  find_program(D88CUT_MINGW_CXX x86_64-w64-mingw32-g++)
  if(NOT D88CUT_MINGW_CXX)
    message(FATAL_ERROR "The Windows executable needs MinGW-w64 (package g++-mingw-w64-x86-64)")
  endif()
  d88cut_cross_build(${target} ${binaryDir} mingw-w64-x86_64.cmake ${ARGN})
endfunction()

function(d88cut_web_build target binaryDir)
  find_program(D88CUT_EMCC emcc)
  if(NOT D88CUT_EMCC)
    message(FATAL_ERROR "The web page needs emscripten's emcc (package emscripten)")
  endif()
  d88cut_cross_build(${target} ${binaryDir} emscripten.cmake ${ARGN})
endfunction()
