# What a Debian user installs besides the command and the library: the man page (rendered from
# docs/man/mov2dpx.1.scd by scdoc), the bash completion, the package's copyright and changelog; and
# the package itself, `cpack -G DEB` in a build folder (best a Release one): mov2dpx_VERSION_ARCH.deb,
# its Depends computed by dpkg-shlibdeps from the libraries the installed programs link.
include(GNUInstallDirs)

find_program(MOV2DPX_SCDOC scdoc)
if(MOV2DPX_SCDOC)
  set(man_page ${PROJECT_BINARY_DIR}/man/mov2dpx.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "'${MOV2DPX_SCDOC}' < '${PROJECT_SOURCE_DIR}/docs/man/mov2dpx.1.scd' | gzip -9n > '${man_page}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/mov2dpx.1.scd
    COMMENT "Rendering the man page mov2dpx(1)"
    VERBATIM)
  add_custom_target(mov2dpx_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT mov2dpx_runtime)
else()
  message(STATUS "scdoc not found: the man page is not built (scripts/setup-debian.sh installs it)")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/mov2dpx
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT mov2dpx_runtime)

# Debian keeps a package's copyright and its changelog (compressed, reproducibly) in its doc folder.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/packaging/debian/changelog' > '${changelog}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(mov2dpx_changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mov2dpx COMPONENT mov2dpx_runtime)

# Placeholders until the project has a public address of its own; a packager sets both.
set(MOV2DPX_HOMEPAGE "https://example.org/mov2dpx" CACHE STRING "The project's home page, for the package's metadata")
set(MOV2DPX_MAINTAINER "mov2dpx developers <mov2dpx@example.org>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_NAME mov2dpx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "mov2dpx developers")
set(CPACK_PACKAGE_CONTACT ${MOV2DPX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QuickTime movies to DPX image sequences, bit-exact, with timecode")
set(CPACK_PACKAGE_DESCRIPTION "mov2dpx turns QuickTime movies, or folders of them, into DPX image
sequences: one file per video frame, a SMPTE 268M header with the frame's
timecode, then the frame's stored sample bytes, unchanged (or, with --decode,
RGB pictures decoded by FFmpeg's libraries). It also verifies a delivery
against its movie, writes checksum manifests, adds timecode tracks and puts a
DPX sequence back into a movie. The package holds the command, its static
library with public headers, pkg-config files and a CMake package, the man
page and the bash completion.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MOV2DPX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's one shared object, the command's codec library in lib/mov2dpx/codec/, is private to it (no
# SONAME, loaded by path): no shlibs file for others and no ldconfig run on installing.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
include(CPack)
