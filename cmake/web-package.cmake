# The web page of a release: built with emscripten in a build tree of its
# own and copied to D88CUT_DIST_DIR beside the other packages as
# d88cut-VERSION.html.
find_program(D88CUT_EMCC emcc)
if(NOT D88CUT_EMCC)
  message(FATAL_ERROR "The web page needs emscripten (package emscripten)")
endif()
include(ExternalProject)
ExternalProject_Add(d88cut_web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/web-package
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
             -DCMAKE_BUILD_TYPE=Release
  # The host's compiler and linker flags are for the host's compiler.
  CMAKE_CACHE_ARGS -DCMAKE_CXX_FLAGS:STRING= -DCMAKE_EXE_LINKER_FLAGS:STRING=
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/d88cut.html
                  ${D88CUT_DIST_DIR}/d88cut-${PROJECT_VERSION}.html
  BUILD_ALWAYS ON
)
