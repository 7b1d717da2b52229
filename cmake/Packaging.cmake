# The manual pages (gzipped, as Debian keeps them) and the Debian package:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr && cmake --build build-deb
#   (cd build-deb && cpack -G DEB)
# The programs compile the install prefix in (the Instructions viewer's
# installed manual), so the package installs below that same prefix.

find_program(TARVELIN_GZIP gzip REQUIRED)
file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/man/*.[15])
set(compressed_pages)
foreach(page IN LISTS man_pages)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([15])$" "\\1" section ${name})
  set(out ${CMAKE_BINARY_DIR}/man/man${section}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/man${section}
    COMMAND ${TARVELIN_GZIP} -9nc ${page} > ${out}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

# Debian's changelog of the package (a native one: changelog.gz), which the
# package's documentation directory must hold.
set(TARVELIN_MAINTAINER "Tarvelin maintainers <tarvelin@example.org>" CACHE STRING
    "The package's maintainer, name and e-mail address")
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/changelog
  "tarvelin (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the Tarvelin source tree with CPack.\n\n"
  " -- ${TARVELIN_MAINTAINER}  ${changelog_date}\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${TARVELIN_GZIP} -9nc ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVELIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fax requests from a bulletin board's message area into fax jobs")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarvelin exports the fax requests callers leave in one message area of a\n"
  "bulletin board (Hudson, Fido *.MSG, Squish, JAM or Ezycom), vets them\n"
  "against the operator's rules and lists and appends the accepted ones as\n"
  "jobs to a DOS batch file; tarvelin-batch runs those jobs on Linux with\n"
  "the shipped conversion and sending tools for efax, HylaFAX and mgetty-fax.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtinfo6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "efax, libtiff-tools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hylafax-client, mgetty-fax, netpbm")
find_program(TARVELIN_SHLIBDEPS dpkg-shlibdeps)
if(TARVELIN_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Directories the package owns get the modes dpkg expects.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
