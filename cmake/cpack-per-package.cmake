# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE), with
# CPACK_GENERATOR the one package's generator.  Everything is installed
# into each package, but for the files of the `debian` component (lintian's
# overrides), which only the Debian package has use for.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  string(REPLACE ";ALL;" ";Unspecified;" CPACK_INSTALL_CMAKE_PROJECTS
         "${CPACK_INSTALL_CMAKE_PROJECTS}")
endif()
