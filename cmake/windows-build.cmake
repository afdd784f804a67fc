# The Windows executable, cross-built with MinGW-w64 in a build tree of its
# own, for the tests under Wine (tests/CMakeLists.txt) and for the zip
# (cmake/windows-package.cmake):
#   d88cut_windows_build(TARGET BINARY_DIR [CMAKE_ARGS...] [INSTALL_COMMAND...])
# The host's compiler and linker flags (CXXFLAGS and LDFLAGS, as a
# distribution's build exports them, and CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, which CMake makes of them) are for the host's
# compiler: MinGW's linker knows no `-z relro`. The cross-build starts with
# flags of its own, empty, and the project adds what the exe needs
# (CMakeLists.txt: static, hardened).
find_program(D88CUT_MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT D88CUT_MINGW_CXX)
  message(FATAL_ERROR "The Windows executable needs MinGW-w64 (package g++-mingw-w64-x86-64)")
endif()
include(ExternalProject)

function(d88cut_windows_build target binaryDir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "CMAKE_ARGS;INSTALL_COMMAND")
  if(NOT arg_INSTALL_COMMAND)
    set(arg_INSTALL_COMMAND ${CMAKE_COMMAND} -E true)  # nothing to install
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binaryDir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release
               ${arg_CMAKE_ARGS}
    CMAKE_CACHE_ARGS -DCMAKE_CXX_FLAGS:STRING= -DCMAKE_EXE_LINKER_FLAGS:STRING=
    INSTALL_COMMAND ${arg_INSTALL_COMMAND}
    BUILD_ALWAYS ON
  )
endfunction()
