# SHA256SUMS in the package directory: the SHA-256 of each package of one
# version there (the files named d88cut-VERSION* and d88cut_VERSION_*),
# sorted by name, in the form `sha256sum -c SHA256SUMS` reads. It depends on
# the packages' bytes alone, so it is as reproducible as they are.
#
# cmake/finish-packages.cmake writes it again each time it copies packages
# in; whatever else puts a file of the release there does the same:
#   cmake -DDIST_DIR=dist -DVERSION=1.2.0 -P cmake/dist-checksums.cmake
#
# Packages are made side by side (the .deb's and the zip's builds may run
# at once), so the file is written under another name first and renamed
# into place: a reader never sees half of it.
function(d88cut_dist_checksums dir version)
  file(GLOB packages LIST_DIRECTORIES false RELATIVE "${dir}"
       "${dir}/d88cut-${version}*" "${dir}/d88cut_${version}_*")
  list(SORT packages)
  set(sums "")
  foreach(package IN LISTS packages)
    file(SHA256 "${dir}/${package}" sum)
    string(APPEND sums "${sum}  ${package}\n")
  endforeach()
  string(RANDOM LENGTH 12 tag)
  file(WRITE "${dir}/.SHA256SUMS.${tag}" "${sums}")
  file(RENAME "${dir}/.SHA256SUMS.${tag}" "${dir}/SHA256SUMS")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DIST_DIR OR NOT VERSION)
    message(FATAL_ERROR "usage: cmake -DDIST_DIR=dir -DVERSION=X.Y.Z -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  d88cut_dist_checksums("${DIST_DIR}" "${VERSION}")
endif()
