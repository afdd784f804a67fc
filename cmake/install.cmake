# What `cmake --install` puts where, and the packages CPack makes of it.
#
#   POSIX:    bin/d88cut, share/man/man1/d88cut.1.gz,
#             share/doc/d88cut/{README.md,LICENSE}                 -> .tar.gz
#   Debian:   the same under /usr, but share/doc/d88cut/ holds
#             {README.md,copyright,changelog.gz} (D88CUT_DEBIAN_LAYOUT,
#             set by the .deb's own build, cmake/debian-package.cmake) -> .deb
#   Windows:  d88cut.exe, README.md and LICENSE side by side       -> .zip
#   Source:   the tracked files, under d88cut-VERSION/             -> .tar.gz
#
# Every package is made with SOURCE_DATE_EPOCH set (cmake/cpack-project.cmake),
# so two builds of one commit give the same bytes.
include(GNUInstallDirs)
# Directories the install makes are open to all to read, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
option(D88CUT_DEBIAN_LAYOUT "Install as the .deb does: copyright and changelog.gz in place of LICENSE" OFF)

# The package, as every package and the Debian documentation name it.
set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "the d88cut authors")
set(CPACK_PACKAGE_CONTACT "the d88cut authors <${D88CUT_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut files out of D88 floppy-disk images")
set(CPACK_PACKAGE_DESCRIPTION
    "d88cut finds every disk in a D88 image file, recognises two known disks by
their boot sector and writes fixed runs of their sectors into raw files in
the current directory. It only ever reads the image.")

# The man page and the changelog are packed by gzip -9n:
# the best compression, and no name or time in the header.
find_program(D88CUT_GZIP gzip)
set(D88CUT_DOC_FILES README.md)

if(WIN32)
  install(TARGETS d88cut RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  install(TARGETS d88cut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (CPack's) also drops the sections that only name the
  # tools the executable was built with, as Debian's own stripping does.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/d88cut\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip the installed d88cut\")
      endif()
    endif()")

  if(D88CUT_GZIP)
    add_custom_command(OUTPUT d88cut.1.gz
      COMMAND sh -c "\"$0\" -9n -c d88cut.1 > d88cut.1.gz" ${D88CUT_GZIP}
      DEPENDS ${PROJECT_BINARY_DIR}/d88cut.1
      VERBATIM)
    add_custom_target(d88cut_man_page ALL DEPENDS d88cut.1.gz)
    install(FILES ${PROJECT_BINARY_DIR}/d88cut.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/d88cut.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  if(D88CUT_DEBIAN_LAYOUT)
    if(NOT D88CUT_GZIP)
      message(FATAL_ERROR "The Debian layout needs gzip")
    endif()
    include(${CMAKE_CURRENT_LIST_DIR}/debian-docs.cmake)
    list(APPEND D88CUT_DOC_FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz)
  else()
    list(APPEND D88CUT_DOC_FILES LICENSE)
  endif()
  install(FILES ${D88CUT_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Packages go to the build tree, and from there to D88CUT_DIST_DIR.
set(D88CUT_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where finished packages are copied")
set(CPACK_D88CUT_DIST_DIR ${D88CUT_DIST_DIR})
set(CPACK_D88CUT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_D88CUT_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/finish-packages.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake)

set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" D88CUT_PLATFORM)
set(CPACK_PACKAGE_FILE_NAME d88cut-${PROJECT_VERSION}-${D88CUT_PLATFORM})
set(CPACK_STRIP_FILES ON)

# Debian: installs under /usr; the dependencies are read off the executable
# by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(D88CUT_DEBIAN_LAYOUT)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

# The source tarball (`make package_source`, and the package workflow):
# exactly the files git tracks, staged by cmake/cpack-project.cmake. Where
# there is no git checkout (a source tarball unpacked), the source tree less
# editor leftovers (below) and less the build trees, packages and
# repository at its top (cmake/cpack-project.cmake).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME d88cut-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "~$" "\\\\.sw[op]$" "/\\\\.#[^/]*$" "/#[^/]*#$")
include(CPack)
