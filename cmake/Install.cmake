# Install rules and the Debian package. The executables go to bin; the menu entry, the icon and the
# AppStream data to share. share/ferrodot/installed tells the program to keep its files in the
# user's folders (root could write beside /usr/bin, so writability alone cannot decide).
include(GNUInstallDirs)

set(FERRODOT_APP_ID org.ferrodot.Ferrodot)
install(TARGETS ferrodot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET ferrodot-service)
    install(TARGETS ferrodot-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES packaging/${FERRODOT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${FERRODOT_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/${FERRODOT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/ferrodot)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrodot)
set(CPACK_PACKAGE_VENDOR "Ferrodot SE")
set(CPACK_PACKAGE_CONTACT "Ferrodot SE maintainers <maintainers@ferrodot.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Downloads and joins the videos and bangumi seasons of a video site")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The shared libraries' packages (Qt, libcurl, OpenSSL, libmicrohttpd, ...) come from
# dpkg-shlibdeps; the tools the program starts are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wget, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "aria2, fonts-noto-cjk, qt6-translations-l10n, xdg-user-dirs")
include(CPack)
