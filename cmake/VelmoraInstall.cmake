# Install layout (cmake --install) and the Debian package (cpack -G DEB, or the target "package").
#   bin/                              velmora, velmora-cli, velmora-drive-sim
#   share/velmora/                    shipped data: config/ (language files, default settings), template/,
#                                     examples/, the user manual with its pictures in docs/
#   share/applications/, share/icons/hicolor/, share/metainfo/   launcher, icon, AppStream metadata
#   share/doc/velmora/                copyright, changelog
#   share/man/man1/                   a manual page for each program
#   share/lintian/overrides/velmora   why lintian's one note on the hardening does not apply
# The programs find share/velmora from their own folder (files/appdirs.h), so the tree can be installed
# or unpacked under any prefix.

set(VELMORA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velmora)
set(VELMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velmora)
set(VELMORA_APP_ID org.example.velmora)

foreach(program velmora velmora-cli velmora-drive-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES config/config.ini config/config2.ini config/english.ini "config/simple chinese.ini"
        DESTINATION ${VELMORA_DATA_DIR}/config)
install(FILES template/template.xml DESTINATION ${VELMORA_DATA_DIR}/template)
install(FILES examples/drive_params.xml examples/drive_params_changed.xml DESTINATION ${VELMORA_DATA_DIR}/examples)

# The manual is opened from the shipped-data folder, with its pictures below it in docs/ (as ./run lays
# it out): its picture references get the docs/ prefix, and only the pictures it shows are installed.
set(manual_name "Velmora使用说明书.html")
set(manual_source ${PROJECT_SOURCE_DIR}/docs/${manual_name})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manual_source})
file(READ ${manual_source} manual_text)
string(REGEX MATCHALL "src=\"[^\"/]+\"" manual_refs "${manual_text}")
set(manual_pictures)
foreach(ref IN LISTS manual_refs)
  string(REGEX REPLACE "^src=\"([^\"]+)\"$" "\\1" picture "${ref}")
  list(APPEND manual_pictures ${PROJECT_SOURCE_DIR}/docs/${picture})
endforeach()
list(REMOVE_DUPLICATES manual_pictures)
string(REPLACE "src=\"" "src=\"docs/" manual_text "${manual_text}")
file(WRITE ${PROJECT_BINARY_DIR}/install/${manual_name} "${manual_text}")
install(FILES ${PROJECT_BINARY_DIR}/install/${manual_name} DESTINATION ${VELMORA_DATA_DIR})
install(FILES ${manual_pictures} DESTINATION ${VELMORA_DATA_DIR}/docs)

install(FILES packaging/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/velmora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES packaging/${VELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmora)

# Debian wants the changelog and the manual pages compressed with gzip -9n (no name or time stamp, so
# builds are repeatable).
file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()
find_program(VELMORA_GZIP gzip REQUIRED)
set(compressed)
foreach(source changelog man/velmora.1 man/velmora-cli.1 man/velmora-drive-sim.1)
  set(output ${PROJECT_BINARY_DIR}/install/${source}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/install/man
    COMMAND ${VELMORA_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/${source} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source}
    COMMENT "Compressing packaging/${source}")
  list(APPEND compressed ${output})
endforeach()
add_custom_target(velmora_compressed_docs ALL DEPENDS ${compressed})
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/install/changelog.gz DESTINATION ${VELMORA_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/install/man/velmora.1.gz ${PROJECT_BINARY_DIR}/install/man/velmora-cli.1.gz
              ${PROJECT_BINARY_DIR}/install/man/velmora-drive-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: velmora_<version>_<arch>.deb. Library dependencies come from dpkg-shlibdeps; the
# runtime packages it cannot see (Qt's platform plugins are loaded at run time, the CJK font by name,
# Qt's catalogue of its standard texts by file name) are listed here, once.
set(VELMORA_RUNTIME_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei, qt6-translations-l10n")
set(VELMORA_RUNTIME_RECOMMENDS "qt6-wayland")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora Drive Tools")
set(CPACK_PACKAGE_CONTACT "Velmora Drive Tools <support@velmora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engineering tool for AC motor drives over Modbus RTU")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora connects one serial port to one AC motor drive (frequency inverter)\n"
    "and talks Modbus RTU to it: it reads, compares, edits, writes and saves the\n"
    "drive's parameters, records up to eight monitor variables as a strip chart,\n"
    "and sends single requests or sequences of requests. The package also holds\n"
    "the command-line program velmora-cli and the drive simulator\n"
    "velmora-drive-sim.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELMORA_RUNTIME_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${VELMORA_RUNTIME_RECOMMENDS}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
