# Run by CPack after it has made the packages: rewrites each in a canonical
# form, then copies it into the package directory (dist/), leaving CPack's
# scratch files behind in the build tree, and writes the directory's
# SHA256SUMS again (cmake/dist-checksums.cmake).
#
# CPack stores files in the order the file system lists them, with their
# owners, and the .deb's Installed-Size counts what directories take on the
# disk; so the same files give other bytes on another file system or for
# another user. The canonical forms depend on the files alone:
#   .tar.gz   names sorted, owner 0:0, times SOURCE_DATE_EPOCH, modes 644 or
#             755 (GNU tar), gzip -9n
#   .zip      names sorted, times SOURCE_DATE_EPOCH in UTC, modes 644 or 755,
#             no owner (Info-ZIP's zip -X)
#   .deb      Installed-Size as dpkg-gencontrol counts it (each file's size
#             in KiB rounded up, 1 for each directory), modes 644 or 755,
#             rebuilt by dpkg-deb, which sorts the names and gives them to root
# Where a tool is missing the package stays as CPack made it, with a warning.
include(${CMAKE_CURRENT_LIST_DIR}/dist-checksums.cmake)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

function(canonical_tar_gz package scratch)
  execute_process(COMMAND tar --sort=name --version OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE noGnuTar)
  if(noGnuTar)
    message(WARNING "${package} left as CPack made it: its canonical form needs GNU tar")
    return()
  endif()
  execute_process(COMMAND tar -xzf ${package} -C ${scratch} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB tops RELATIVE ${scratch} ${scratch}/*)
  execute_process(
    COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
            --mtime=@${epoch} --mode=u+w,go-w,a+rX -C ${scratch} -cf - ${tops}
    COMMAND gzip -9n
    OUTPUT_FILE ${package}.canonical
    COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${package}.canonical ${package})
endfunction()

function(canonical_zip package scratch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${scratch}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND chmod -R u+w,go-w,a+rX ${scratch} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${scratch} ${scratch}/*)
  list(SORT files)
  # Info-ZIP's zip -X leaves out the owner, which CMake's zip writer records;
  # without it the zip holds the builder's user and group ids.
  find_program(D88CUT_ZIP zip)
  if(NOT D88CUT_ZIP)
    message(WARNING "${package} holds your user and group ids: a zip without them needs zip")
  endif()
  # Each entry's time is SOURCE_DATE_EPOCH, written as the DOS time of a
  # time zone that must not vary: UTC.
  string(TIMESTAMP stamp "%Y%m%d%H%M.%S" UTC)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 touch -t ${stamp} ${files}
                  WORKING_DIRECTORY ${scratch} COMMAND_ERROR_IS_FATAL ANY)
  if(D88CUT_ZIP)
    set(pack ${D88CUT_ZIP} -q -X -D -9 ${package}.canonical ${files})
  else()
    set(pack ${CMAKE_COMMAND} -E tar cf ${package}.canonical --format=zip -- ${files})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${pack}
                  WORKING_DIRECTORY ${scratch} COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${package}.canonical ${package})
endfunction()

function(canonical_deb package scratch)
  find_program(D88CUT_DPKG_DEB dpkg-deb)
  if(NOT D88CUT_DPKG_DEB)
    message(WARNING "${package} left as CPack made it: its canonical form needs dpkg-deb")
    return()
  endif()
  set(root ${scratch}/root)
  execute_process(COMMAND ${D88CUT_DPKG_DEB} --raw-extract ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    elseif(IS_SYMLINK ${root}/${entry} OR IS_DIRECTORY ${root}/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${root}/${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  execute_process(COMMAND chmod -R u+w,go-w,a+rX ${root} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${root}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE ${root}/DEBIAN/control "${control}")
  execute_process(COMMAND ${D88CUT_DPKG_DEB} --root-owner-group --build ${root} ${package}.canonical
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${package}.canonical ${package})
endfunction()

file(MAKE_DIRECTORY "${CPACK_D88CUT_DIST_DIR}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(scratch ${package}.scratch)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  if(epoch STREQUAL "")
    message(WARNING "${package} left as CPack made it: no SOURCE_DATE_EPOCH")
  elseif(package MATCHES "\\.tar\\.gz$")
    canonical_tar_gz(${package} ${scratch})
  elseif(package MATCHES "\\.zip$")
    canonical_zip(${package} ${scratch})
  elseif(package MATCHES "\\.deb$")
    canonical_deb(${package} ${scratch})
  endif()
  file(REMOVE_RECURSE ${scratch})
  file(COPY "${package}" DESTINATION "${CPACK_D88CUT_DIST_DIR}")
  get_filename_component(name "${package}" NAME)
  message(STATUS "Package: ${CPACK_D88CUT_DIST_DIR}/${name}")
endforeach()
d88cut_dist_checksums("${CPACK_D88CUT_DIST_DIR}" "${CPACK_PACKAGE_VERSION}")
