# Installed layout and the Debian package (cpack, or scripts/package.sh).
#   bin/tarnwick, bin/tarnwick-cli
#   share/applications/tarnwick.desktop, share/metainfo/org.tarnwick.tarnwick.metainfo.xml
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/tarnwick.{svg,png}
#   share/man/man1/tarnwick.1.gz, tarnwick-cli.1.gz
#   share/tarnwick/: the read-only files the program looks for beside itself first
#                    (wav/, DataWry.Dat when data/ holds one, tarnwick.png for the window icon)
# The PNG icons are rendered from data/icons/tarnwick.svg and committed:
#   rsvg-convert -w N -h N data/icons/tarnwick.svg -o data/icons/N/tarnwick.png
include(GNUInstallDirs)

set(TARNWICK_DATA_SOURCE ${PROJECT_SOURCE_DIR}/data)
set(TARNWICK_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick)
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick developers <tarnwick@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The program finds its data folder from its own place; tell it when the folders differ from
# the usual bin/ and share/.
file(RELATIVE_PATH tarnwick_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tarnwick)
if(NOT tarnwick_data_from_bin STREQUAL "../share/tarnwick")
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/common/ResourceFiles.cpp
                                DIRECTORY ${PROJECT_SOURCE_DIR}/src/common PROPERTIES COMPILE_DEFINITIONS
                                "TARNWICK_DATA_FROM_BIN=\"${tarnwick_data_from_bin}\"")
endif()

set(tarnwick_resources)
file(GLOB tarnwick_sounds ${TARNWICK_DATA_SOURCE}/wav/*.wav)
if(EXISTS ${TARNWICK_DATA_SOURCE}/DataWry.Dat)
    list(APPEND tarnwick_resources ${TARNWICK_DATA_SOURCE}/DataWry.Dat)
endif()

# Manual pages, compressed as Debian keeps them; tarnwick-cli's is made from its own --help.
set(tarnwick_man ${CMAKE_BINARY_DIR}/man)
add_custom_command(
    OUTPUT ${tarnwick_man}/tarnwick-cli.1.gz
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:tarnwick-cli> -DTEMPLATE=${TARNWICK_DATA_SOURCE}/tarnwick-cli.1.in
            -DOUT=${tarnwick_man}/tarnwick-cli.1.gz -DVERSION=${PROJECT_VERSION} -DSCRATCH=${tarnwick_man}/scratch
            -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    DEPENDS tarnwick-cli ${TARNWICK_DATA_SOURCE}/tarnwick-cli.1.in ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    VERBATIM)
add_custom_command(
    OUTPUT ${tarnwick_man}/tarnwick.1.gz
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${TARNWICK_DATA_SOURCE}/tarnwick.1 -DOUT=${tarnwick_man}/tarnwick.1.gz
            -DSCRATCH=${tarnwick_man}/scratch -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    DEPENDS ${TARNWICK_DATA_SOURCE}/tarnwick.1 ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
    VERBATIM)
set(tarnwick_pages ${tarnwick_man}/tarnwick-cli.1.gz)
if(TARGET tarnwick)
    list(APPEND tarnwick_pages ${tarnwick_man}/tarnwick.1.gz)
endif()
add_custom_target(tarnwick_man ALL DEPENDS ${tarnwick_pages})

install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${tarnwick_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(tarnwick_sounds)
    install(FILES ${tarnwick_sounds} DESTINATION ${TARNWICK_DATA_DESTINATION}/wav)
endif()
if(tarnwick_resources)
    install(FILES ${tarnwick_resources} DESTINATION ${TARNWICK_DATA_DESTINATION})
endif()

if(TARGET tarnwick)
    install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${TARNWICK_DATA_SOURCE}/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TARNWICK_DATA_SOURCE}/org.tarnwick.tarnwick.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    set(tarnwick_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${TARNWICK_DATA_SOURCE}/icons/tarnwick.svg DESTINATION ${tarnwick_icons}/scalable/apps)
    foreach(size 48 256)
        install(FILES ${TARNWICK_DATA_SOURCE}/icons/${size}/tarnwick.png
                DESTINATION ${tarnwick_icons}/${size}x${size}/apps)
    endforeach()
    # The window icon when the icon theme does not know the program (an unpacked or portable copy).
    install(FILES ${TARNWICK_DATA_SOURCE}/icons/256/tarnwick.png DESTINATION ${TARNWICK_DATA_DESTINATION})

    # A program run from the build folder finds the same files beside itself.
    set(tarnwick_beside $<TARGET_FILE_DIR:tarnwick>)
    set(tarnwick_copies)
    if(tarnwick_sounds)
        list(APPEND tarnwick_copies COMMAND ${CMAKE_COMMAND} -E make_directory ${tarnwick_beside}/wav COMMAND
             ${CMAKE_COMMAND} -E copy_if_different ${tarnwick_sounds} ${tarnwick_beside}/wav)
    endif()
    add_custom_target(
        tarnwick_data_beside ${tarnwick_copies}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARNWICK_DATA_SOURCE}/icons/256/tarnwick.png
                ${tarnwick_resources} ${tarnwick_beside}
        VERBATIM)
    add_dependencies(tarnwick tarnwick_data_beside)
endif()

# The Debian package. Its dependencies come from dpkg-shlibdeps, plus Qt's platform plugins,
# which the program loads at run time and so never links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP client with a Chinese interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick keeps a database of sites, connects from a quick-connect bar, shows the remote tree
beside the local file system and runs every transfer from one visible queue, resuming
interrupted downloads and uploads. It speaks FTP over TLS, MODE Z compression and SOCKS4,
SOCKS5 and HTTP proxies. The command-line client tarnwick-cli drives the same engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tarnwick)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # The interface is Chinese: without a CJK font its texts show as boxes.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
