# Two Debian packages from one build (scripts/package builds them in its own folder).
#
# roomplayer, the room PC's: the two programs and roomplayer-setup in /usr/bin, the start-up
# commands' helpers in /usr/libexec/roomplayer, what a program folder is made from (the
# commented templates of setting.ini and dsp.ini, the page, the default pictures) in
# /usr/share/roomplayer, the reference venue database in /usr/share/roomplayer/db, the kiosk
# session's user unit and autostart entry, the documents and the man pages.
#
# roomweb, the venue server's: the web controller in /usr/bin, its system unit and system user,
# the commented template of roomweb.ini (placed as /etc/roomweb/roomweb.ini on a first install),
# the reference venue database with its loader, its documents and man page. No player, so no
# media, sound or display libraries.
include(GNUInstallDirs)

# Whatever names no component belongs to the room PC's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME roomplayer)

set(ROOMPLAYER_DATA_DIR ${CMAKE_INSTALL_DATADIR}/roomplayer)
set(ROOMPLAYER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/roomplayer)

install(TARGETS roomplayer roomctl roomcatalog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

# Man pages go in compressed, as Debian keeps them, each in its program's package.
foreach(page roomplayer.1 roomctl.1 roomplayer-setup.1 roomcatalog.1 roomweb.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/man/${page} > ${compressed}
    DEPENDS packaging/man/${page} VERBATIM)
  list(APPEND ROOMPLAYER_MAN_PAGES ${compressed})
  if(page STREQUAL roomweb.1)
    set(component roomweb)
  else()
    set(component roomplayer)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(roomplayer_man_pages ALL DEPENDS ${ROOMPLAYER_MAN_PAGES})

# --- roomweb, the venue server's package ----------------------------------------------------
set(ROOMWEB_DATA_DIR ${CMAKE_INSTALL_DATADIR}/roomweb)
set(ROOMWEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/roomweb)
# The web controller links the project's library, whose link line names the player's media,
# sound and display libraries too: only the libraries it calls are recorded in the program,
# so that its package depends on none of the others.
target_link_options(roomweb PRIVATE LINKER:--as-needed)
install(TARGETS roomweb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT roomweb)
install(FILES packaging/roomweb.ini DESTINATION ${ROOMWEB_DATA_DIR} COMPONENT roomweb)
install(DIRECTORY db/ DESTINATION ${ROOMWEB_DATA_DIR}/db USE_SOURCE_PERMISSIONS COMPONENT roomweb)
install(FILES packaging/roomweb.service DESTINATION lib/systemd/system COMPONENT roomweb)
install(FILES packaging/roomweb.sysusers.conf DESTINATION lib/sysusers.d RENAME roomweb.conf
  COMPONENT roomweb)
install(FILES docs/venue.md docs/roomweb-api.md docs/protocol.md docs/roomweb-guest.png
  docs/roomweb-board.png DESTINATION ${ROOMWEB_DOC_DIR} COMPONENT roomweb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roomplayer)
# One package per component, each named as its component (roomplayer_VERSION_ARCH.deb and
# roomweb_VERSION_ARCH.deb).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL roomplayer roomweb)
set(CPACK_DEBIAN_ROOMPLAYER_PACKAGE_NAME roomplayer)
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_NAME roomweb)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 0.0.0)
endif()
set(CPACK_PACKAGE_CONTACT "Room Player maintainers <roomplayer@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each package's description: its summary line, then the text.
string(CONCAT CPACK_DEBIAN_ROOMPLAYER_DESCRIPTION "player of a karaoke room PC\n"
  "The program on the PC of one karaoke room: one window over the guests' touch display and\n"
  "the TV, the room's queue from the venue's MariaDB/MySQL server, controllers over TCP.\n"
  "Includes roomctl, a controller on the command line, roomcatalog, the technician's\n"
  "catalogue tool (check, loudness, import), the kiosk session's user unit and the reference\n"
  "venue database.")
set(CPACK_DEBIAN_ROOMPLAYER_PACKAGE_SECTION video)
# Beside the shared libraries: the commands of the start-up (mount.cifs, net for the clock)
# and the sound server the audio outputs are read from. roomcatalog's FFmpeg libraries and
# libebur128 are named here too, though the shared libraries' dependencies find them, so that
# the package says what the tool needs.
set(CPACK_DEBIAN_ROOMPLAYER_PACKAGE_DEPENDS
  "cifs-utils, samba-common-bin, pulseaudio | pipewire-pulse, libavformat59, libavcodec59, libswresample4, libebur128-1")
# sudo runs the start-up commands for a player that is not root; setcap gives it ICMP.
set(CPACK_DEBIAN_ROOMPLAYER_PACKAGE_RECOMMENDS "sudo, libcap2-bin")

string(CONCAT CPACK_DEBIAN_ROOMWEB_DESCRIPTION "web controller of a karaoke venue\n"
  "The program on the venue's server that serves the guests' phone pages (joined by the QR\n"
  "code of their room) and the cashier's console with the board of every room, reads and\n"
  "changes the venue's MariaDB databases through stored procedures and drives the rooms'\n"
  "players over their command ports. Includes its system unit and the reference venue\n"
  "database.")
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_SECTION net)
# Only the shared libraries; the maintainer scripts make the system user with systemd-sysusers
# (useradd without it), and the database is usually on the same machine.
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_SUGGESTS "mariadb-server")
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/roomweb-control/postinst
  ${PROJECT_SOURCE_DIR}/packaging/roomweb-control/prerm
  ${PROJECT_SOURCE_DIR}/packaging/roomweb-control/postrm)
set(CPACK_DEBIAN_ROOMWEB_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Packaging installs what is built already: scripts/package builds only the programs, and the
# suite's package test packs the build it has just made.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

add_test(NAME package COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/test-package
  ${CMAKE_BINARY_DIR})

