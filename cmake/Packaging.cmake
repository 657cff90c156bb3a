# Install rules and the Debian package (cpack -G DEB). Paths follow
# GNUInstallDirs, so `cmake --install build --prefix /usr/local` and the
# package (prefix /usr) put everything where Debian's tools look for it.
include(GNUInstallDirs)

install(TARGETS brindlemox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(companion brindlemox-report brindlemox-cluster)
  if(TARGET ${companion})
    install(TARGETS ${companion} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Every page in man/, gzipped as Debian wants them (-n: no name or time
# stamp in the archive, so two builds give the same bytes).
file(GLOB man_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.[1-8])
set(compressed_pages "")
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${name})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

# bash-completion loads a command's completion from the file of its name.
foreach(command brindlemox brindlemox-report brindlemox-cluster)
  install(FILES completion/brindlemox.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()
install(FILES completion/_brindlemox DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The copyright file goes with every install. The Debian changelog (gzipped
# as Debian wants it; the revision below must be its latest) and the lintian
# overrides belong to the package alone: they are the component "debian",
# which a plain `cmake --install` leaves out and the package takes in.
set(debian_revision 1)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brindlemox COMPONENT debian EXCLUDE_FROM_ALL)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR})

# One package of everything: what every install gets, and the component "debian".
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};brindlemox;ALL;/;${CMAKE_BINARY_DIR};brindlemox;debian;/")
set(CPACK_PACKAGE_NAME brindlemox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Brindlemox developers <brindlemox@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch sentence dumper over .lzma files, with report and cluster tools")
# One text: CPack indents its lines as the control file wants them.
set(CPACK_PACKAGE_DESCRIPTION
"Brindlemox decodes every .lzma file named in a list into memory, keeps the
files in which some line matches a master pattern, and writes the lines that
match up to four pattern groups (wildcards and plain nested texts) to the
console and to one HTML file per group. brindlemox e and d encode and decode
single files in the .lzma (LZMA-Alone) container that xz and Python also read
and write. brindlemox-report turns a run's log and HitFiles into pages, JSON
and CSV. brindlemox-cluster spreads one run over a Slurm cluster or ssh hosts
(through GNU parallel) and merges the parts into what one run writes.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}-${debian_revision}_amd64)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The C and C++ libraries the binaries link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# slurm-client and parallel are the engines brindlemox-cluster drives.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xz-utils, bash-completion, slurm-client, parallel")
set(CPACK_STRIP_FILES ON)
include(CPack)
