# The Debian package of a room PC (scripts/package builds it in its own folder):
# the two programs and roomplayer-setup in /usr/bin, the start-up commands' helpers in
# /usr/libexec/roomplayer, what a program folder is made from (the commented templates of
# setting.ini and dsp.ini, the page, the default pictures) in /usr/share/roomplayer, the
# reference venue database in /usr/share/roomplayer/db, the kiosk session's user unit and
# autostart entry, the documents and the man pages.
include(GNUInstallDirs)

set(ROOMPLAYER_DATA_DIR ${CMAKE_INSTALL_DATADIR}/roomplayer)
set(ROOMPLAYER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/roomplayer)

install(TARGETS roomplayer roomctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS packaging/roomplayer-setup DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS packaging/libexec/mount-share packaging/libexec/unmount-shares
  packaging/libexec/set-clock DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/roomplayer)

install(FILES assets/CaApi.htm packaging/setting.ini packaging/dsp.ini
  DESTINATION ${ROOMPLAYER_DATA_DIR})
install(FILES packaging/roomplayer.desktop DESTINATION ${ROOMPLAYER_DATA_DIR}/autostart)
install(DIRECTORY db/ DESTINATION ${ROOMPLAYER_DATA_DIR}/db USE_SOURCE_PERMISSIONS)
# The default pictures are drawn while installing (ffmpeg), so the repository keeps no picture
# files and the package shows the same pictures as the demo room.
install(CODE "execute_process(COMMAND bash \"${PROJECT_SOURCE_DIR}/packaging/make-pictures\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ROOMPLAYER_DATA_DIR}\" COMMAND_ERROR_IS_FATAL ANY)")

install(FILES packaging/roomplayer.service DESTINATION lib/systemd/user)

install(FILES README.md docs/installing.md docs/protocol.md DESTINATION ${ROOMPLAYER_DOC_DIR})
install(FILES docs/operating.md DESTINATION ${ROOMPLAYER_DOC_DIR} OPTIONAL)

# Man pages go in compressed, as Debian keeps them.
foreach(page roomplayer.1 roomctl.1 roomplayer-setup.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/man/${page} > ${compressed}
    DEPENDS packaging/man/${page} VERBATIM)
  list(APPEND ROOMPLAYER_MAN_PAGES ${compressed})
endforeach()
add_custom_target(roomplayer_man_pages ALL DEPENDS ${ROOMPLAYER_MAN_PAGES})
install(FILES ${ROOMPLAYER_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roomplayer)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 0.0.0)
endif()
set(CPACK_PACKAGE_CONTACT "Room Player maintainers <roomplayer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player of a karaoke room PC")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The program on the PC of one karaoke room: one window over the guests' touch display and\n"
  "the TV, the room's queue from the venue's MariaDB/MySQL server, controllers over TCP.\n"
  "Includes roomctl, a controller on the command line, the kiosk session's user unit and\n"
  "the reference venue database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the shared libraries: the commands of the start-up (mount.cifs, net for the clock)
# and the sound server the audio outputs are read from.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cifs-utils, samba-common-bin, pulseaudio | pipewire-pulse")
# sudo runs the start-up commands for a player that is not root; setcap gives it ICMP.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sudo, libcap2-bin")
# Packaging installs what is built already: scripts/package builds only the programs, and the
# suite's package test packs the build it has just made.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

add_test(NAME package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/test-package
  ${CMAKE_BINARY_DIR})

