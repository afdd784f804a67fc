# The .deb of a release, built the way a Debian package is: in a build tree
# of its own, with the compiler and linker flags of dpkg-buildflags
# (fortify, stack protector, relro and bindnow), position-independent and
# linked dynamically, installed in the Debian layout (cmake/install.cmake)
# and packed by CPack, which has dpkg-shlibdeps read the dependencies off
# the executable. The .deb is copied to D88CUT_DIST_DIR beside the other
# packages.
find_program(D88CUT_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT D88CUT_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "The .deb needs dpkg-buildflags (package dpkg-dev)")
endif()

# Every hardening feature unless the environment chooses its own. The
# flags map the source directory to "." in debugging information, which
# dpkg-buildflags takes from the directory it runs in.
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(maintOptions "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(maintOptions hardening=+all)
endif()
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${maintOptions}
            ${D88CUT_DPKG_BUILDFLAGS} --get ${flags}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE D88CUT_DEB_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${flags} failed")
  endif()
endforeach()

include(ExternalProject)
ExternalProject_Add(d88cut_deb
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/debian-package
  CMAKE_CACHE_ARGS
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE:STRING=None
    "-DCMAKE_CXX_FLAGS:STRING=${D88CUT_DEB_CPPFLAGS} ${D88CUT_DEB_CXXFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS:STRING=${D88CUT_DEB_LDFLAGS}"
    -DCMAKE_POSITION_INDEPENDENT_CODE:BOOL=ON
    -DCMAKE_INSTALL_PREFIX:PATH=/usr
    -DD88CUT_STATIC:BOOL=OFF
    -DD88CUT_DEBIAN_LAYOUT:BOOL=ON
    -DBUILD_TESTING:BOOL=OFF
    -DD88CUT_BUILD_TOOLS:BOOL=OFF
    -DD88CUT_DIST_DIR:PATH=${D88CUT_DIST_DIR}
  INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} --config <BINARY_DIR>/CPackConfig.cmake
  BUILD_ALWAYS ON
)
