# The Debian package (scripts/package.sh runs cpack -G DEB on a finished build): the program
# and rof2ctl in /usr/bin, the udev rule, the installation settings as a configuration file,
# the desktop entry, icons, AppStream data and manual pages.
set(ROF2_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ROF2_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS rof2-service RUNTIME DESTINATION bin)
# rof2ctl goes beside the program once the tree builds it.
if(TARGET rof2ctl)
  install(TARGETS rof2ctl RUNTIME DESTINATION bin)
endif()

install(FILES ${ROF2_PACKAGING_DIR}/60-rof2-logger.rules DESTINATION /lib/udev/rules.d)

# The installed settings name the machine-wide data folder; the copy in the build tree does not,
# so that a program run from there keeps each user's own folder.
file(READ ${ROF2_PACKAGING_DIR}/install.ini ROF2_INSTALL_INI)
string(REPLACE "\n;DataDir=" "\nDataDir=" ROF2_INSTALL_INI "${ROF2_INSTALL_INI}")
file(WRITE ${ROF2_PACKAGE_STAGE}/install.ini "${ROF2_INSTALL_INI}")
# It holds the service access code: root and the program's group (postinst) only.
install(FILES ${ROF2_PACKAGE_STAGE}/install.ini DESTINATION /etc/rof2-service
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

install(FILES ${ROF2_PACKAGING_DIR}/rof2-service.desktop DESTINATION share/applications)
install(FILES ${ROF2_PACKAGING_DIR}/ru.rof2.service.metainfo.xml DESTINATION share/metainfo)
foreach(size 48 64 128)
  install(FILES ${ROF2_PACKAGING_DIR}/icons/rof2-service-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME rof2-service.png)
endforeach()
install(FILES ${ROF2_PACKAGING_DIR}/icons/rof2-service.svg
  DESTINATION share/icons/hicolor/scalable/apps)

# Manual pages and the changelog compressed as Debian wants them: no time stamp, no name.
find_program(ROF2_GZIP gzip REQUIRED)
set(ROF2_COMPRESSED)
foreach(page rof2-service.1 rof2ctl.1)
  set(out ${ROF2_PACKAGE_STAGE}/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${ROF2_GZIP} -9nc ${ROF2_PACKAGING_DIR}/man/${page} > ${out}
    DEPENDS ${ROF2_PACKAGING_DIR}/man/${page} VERBATIM)
  list(APPEND ROF2_COMPRESSED ${out})
  install(FILES ${out} DESTINATION share/man/man1)
endforeach()
set(out ${ROF2_PACKAGE_STAGE}/changelog.gz)
add_custom_command(OUTPUT ${out}
  COMMAND ${ROF2_GZIP} -9nc ${ROF2_PACKAGING_DIR}/debian/changelog > ${out}
  DEPENDS ${ROF2_PACKAGING_DIR}/debian/changelog VERBATIM)
list(APPEND ROF2_COMPRESSED ${out})
add_custom_target(rof2-package-files ALL DEPENDS ${ROF2_COMPRESSED})
install(FILES ${out} ${ROF2_PACKAGING_DIR}/debian/copyright DESTINATION share/doc/rof2-service)
# The automatic import on plugging in is each user's choice: shipped as an example only.
install(FILES ${ROF2_PACKAGING_DIR}/90-rof2-autoimport.rules
  ${ROF2_PACKAGING_DIR}/rof2-autoimport.service DESTINATION share/doc/rof2-service/examples)
install(FILES ${ROF2_PACKAGING_DIR}/debian/lintian-overrides DESTINATION share/lintian/overrides
  RENAME rof2-service)

# The grant of the machine-wide data folder, in setfacl's short form (the program writes the
# same list when it makes the folder itself).
set(ROF2_GRANT "u::rwx,g::---,g:users:rwx,m::rwx,o::---,d:u::rwx,d:g::---,d:g:users:rwx,d:m::rwx,d:o::---")
set(GRANT ${ROF2_GRANT})
configure_file(${ROF2_PACKAGING_DIR}/debian/postinst ${ROF2_PACKAGE_STAGE}/postinst @ONLY)
file(CHMOD ${ROF2_PACKAGE_STAGE}/postinst PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${ROF2_PACKAGING_DIR}/debian/postrm ${ROF2_PACKAGE_STAGE}/postrm COPYONLY)
file(CHMOD ${ROF2_PACKAGE_STAGE}/postrm PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${ROF2_PACKAGING_DIR}/debian/conffiles ${ROF2_PACKAGE_STAGE}/conffiles COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rof2-service)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool of the ROF-2 temperature logger")
# cpack puts the summary first and indents these lines; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads the ROF-2 temperature logger over USB, keeps its measurement records in
one database for every user of the computer, shows, exports and prints them,
and sets the logger's clock. The user interface is in Russian.

rof2ctl does the same work from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "rof2-service developers <rof2-service@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts: addgroup, setfacl; Qt's Russian texts and SQLite driver are plugins
# and translations that no library link names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, acl, libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${ROF2_PACKAGE_STAGE}/postinst ${ROF2_PACKAGE_STAGE}/postrm ${ROF2_PACKAGE_STAGE}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
