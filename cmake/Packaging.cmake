# The manual page, the licence and the Debian package (cpack -G DEB).
#
# The manual page, the package's copyright file and its change log are made
# from templates at configure time, with GLIMRA_COPYRIGHT, and compressed as
# Debian wants them (gzip -9n: no name, no time stamp).

set(GLIMRA_HOMEPAGE "https://quon.example.com/glimra/")
string(TIMESTAMP GLIMRA_RELEASE_DATE "%Y-%m-%d" UTC)

set(doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/res/glimra.1.in ${doc_dir}/glimra.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/copyright.in ${doc_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/changelog.in ${doc_dir}/changelog @ONLY)

find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(file glimra.1 changelog)
  add_custom_command(
    OUTPUT ${doc_dir}/${file}.gz
    COMMAND ${GZIP} -9nf -k ${doc_dir}/${file}
    DEPENDS ${doc_dir}/${file}
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND compressed ${doc_dir}/${file}.gz)
endforeach()
add_custom_target(glimra_docs ALL DEPENDS ${compressed})

install(FILES ${doc_dir}/glimra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The package's name, not the project's: share/doc/glimra.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${doc_dir}/copyright ${doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/glimra)

# The package: glimra_<version>_<architecture>.deb, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quon)
set(CPACK_PACKAGE_CONTACT "Quon <glimra@quon.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "magnifier for your screen")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${GLIMRA_HOMEPAGE})
# Run-time dependencies from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The help page and the About window's addresses go to the desktop's opener;
# the windows ask for "Arial", whose metric twin fontconfig then finds; a
# Wayland desktop without XWayland needs Qt's Wayland platform, and there the
# screen comes through the desktop portal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation, qt6-wayland, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description below the summary line; cpack indents it.
set(CPACK_PACKAGE_DESCRIPTION
    "A small, fast magnifier whose window stays on top and shows the screen
around the pointer enlarged 1 to 64 times, as pixel blocks or smoothly
resampled. It reads out the colour and position of the pixel under the
pointer and measures distances with global hot keys. On a Wayland desktop
it reads the screen through the desktop portal.")
include(CPack)
