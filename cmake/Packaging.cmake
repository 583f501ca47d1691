# The installed layout and the Debian package.
#
#   <prefix>/lib/corvane/corvane         the executable; its folder is AppDir,
#                                        where a distributor puts Config.ini
#   <prefix>/bin/corvane                 -> ../lib/corvane/corvane
#   <prefix>/share/applications/corvane.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/corvane.png
#   <prefix>/share/metainfo/<id>.metainfo.xml
#   <prefix>/share/man/man6/corvane.6.gz, share/doc/corvane/{copyright,changelog.gz}

set(CORVANE_VERSION_TEXT "1.00")  # as the client reports it (--version)
set(CORVANE_HOMEPAGE_URL "https://corvane.example.org" CACHE STRING
    "Project home page; the AppStream screenshot is <url>/screenshots/launcher.png")
set(CORVANE_APPSTREAM_ID "org.example.Corvane" CACHE STRING "AppStream component id (reverse DNS)")
set(CORVANE_CONFIG_INI "" CACHE FILEPATH "A Config.ini to install beside the executable (optional)")

set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
set(PKG_SRC ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS corvane RUNTIME DESTINATION lib/corvane)
# The web-process module calls only GLib and WebKit; lintian still wants libc
# among the libraries of every shared object, which --as-needed would drop.
if(TARGET corvane_webext)
  target_link_options(corvane_webext PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
endif()
if(CORVANE_CONFIG_INI)
  install(FILES ${CORVANE_CONFIG_INI} DESTINATION lib/corvane RENAME Config.ini)
endif()

# A relative link, so the tree works wherever it is unpacked.
file(MAKE_DIRECTORY ${PKG_OUT})
file(CREATE_LINK ../lib/corvane/corvane ${PKG_OUT}/corvane SYMBOLIC)
install(FILES ${PKG_OUT}/corvane DESTINATION bin)

install(FILES ${PKG_SRC}/corvane.desktop DESTINATION share/applications)
configure_file(${PKG_SRC}/corvane.metainfo.xml.in ${PKG_OUT}/${CORVANE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PKG_OUT}/${CORVANE_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)

# The theme icons, drawn by the skin generator from the emblem the embedded
# icons use.
set(ICON_SIZES 16 24 32 48 64 128 256)
set(ICON_FILES)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${PKG_OUT}/icons/${size}x${size}/apps/corvane.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND skingen --icons ${PKG_OUT}/icons
  DEPENDS skingen
  COMMENT "Drawing the application icons")
# Man page and changelog compressed without names or times, so the package
# is reproducible.
add_custom_command(OUTPUT ${PKG_OUT}/corvane.6.gz ${PKG_OUT}/changelog.gz
  COMMAND gzip -9nc ${PKG_SRC}/corvane.6 > ${PKG_OUT}/corvane.6.gz
  COMMAND gzip -9nc ${PKG_SRC}/changelog > ${PKG_OUT}/changelog.gz
  DEPENDS ${PKG_SRC}/corvane.6 ${PKG_SRC}/changelog)
add_custom_target(corvane_install_data ALL DEPENDS ${ICON_FILES} ${PKG_OUT}/corvane.6.gz ${PKG_OUT}/changelog.gz)
foreach(size ${ICON_SIZES})
  install(FILES ${PKG_OUT}/icons/${size}x${size}/apps/corvane.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PKG_OUT}/corvane.6.gz DESTINATION share/man/man6)
install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION share/doc/corvane)

# The Debian package: cpack -G DEB (packaging/build_deb.sh builds a release).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${CORVANE_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <corvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the browser game Corvane")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Section web, not games: Debian's games section wants the program in
# /usr/games, and this one is a dedicated browser for the game's site.
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CORVANE_HOMEPAGE_URL})
# The synopsis is the summary above; this is the extended text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane wraps the game's web pages in skinned windows of its own: a
launcher with the game's artwork and the login page, and a tabbed game
window with a toolbar, full screen, muting, a notification-area icon and
tabs for several accounts at once.")
# Library dependencies come from the binary; what it starts or shows by name
# is recommended: xdg-open for web pages, a CJK font for the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
