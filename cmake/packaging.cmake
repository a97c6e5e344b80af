# Packages made by `cpack` in a build tree: on Linux a Debian package and a
# .tar.gz (one folder, cnfconv-VERSION-Linux/), with the web page
# cnfconv.html when CNFCONV_WEB_PAGE names it; from a Windows build a .zip
# (one folder, cnfconv-VERSION-win64/) with bin/cnfconv.exe,
# bin/cnfcheck.exe and bin/cnfupgrade.exe, the README for Windows
# (docs/windows.md), the licence, the samples 2.3 and 3.1, the man pages as
# HTML (man/*.1.html) and the web page, which it takes from the web
# preset's build (build-web/cnfconv.html) unless CNFCONV_WEB_PAGE names
# another.  The programs and their man pages are installed by their own
# folders (src/programs/*/, man/).
#
# With SOURCE_DATE_EPOCH set, cpack dates every file in the packages with it,
# and nothing else in them depends on the day or the folder of the build, so
# two builds of the same sources give the same bytes.
include(GNUInstallDirs)

if(WIN32)
  # Beside bin/ in the unpacked folder: the README for Windows (the one of
  # the source tree is Linux's) and the licence.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/windows.md DESTINATION . RENAME README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  # The samples as they are, to try the programs on copies of them.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/2.3 ${PROJECT_SOURCE_DIR}/samples/3.1
          DESTINATION samples)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The Ansible playbook for a fleet, with its module, an inventory and its
  # README, to copy and run as they are.
  set(fleet ${PROJECT_SOURCE_DIR}/docs/fleet)
  install(FILES ${fleet}/README.md ${fleet}/upgrade.yml ${fleet}/inventory.yml
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES ${fleet}/library/braxel_upgrade.py
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/library)
  # lintian's word on the spellings the program keeps (see the file), for
  # the Debian package alone (cmake/cpack-per-package.cmake).
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/cnfconv.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME cnfconv
          COMPONENT debian)
endif()

# The web page, when a build of the web preset is named: in the Linux
# packages under share/cnfconv/, in the zip beside the README.  The zip
# holds it by default: where none is named, the one of the web preset's
# build in this source tree, and a zip made before that build fails rather
# than go out without the page; OFF leaves it out.
set(CNFCONV_WEB_PAGE "" CACHE FILEPATH
    "cnfconv.html as the web preset builds it, to put in the packages; none if empty \
(Windows: build-web/cnfconv.html if empty, none if OFF)")
set(web_page "${CNFCONV_WEB_PAGE}")
if(WIN32 AND web_page STREQUAL "")
  set(web_page ${PROJECT_SOURCE_DIR}/build-web/cnfconv.html)
endif()
if(web_page)
  if(WIN32)
    set(missing_page "The zip holds the web page, and ${web_page} is not there: build it first \
(cmake --preset web && cmake --build --preset web), or name another with \
-DCNFCONV_WEB_PAGE=FILE, or leave it out with -DCNFCONV_WEB_PAGE=OFF")
    install(CODE "if(NOT EXISTS [==[${web_page}]==])
  message(FATAL_ERROR [==[${missing_page}]==])
endif()")
    install(FILES ${web_page} DESTINATION .)
  else()
    install(FILES ${web_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/cnfconv)
  endif()
endif()

set(CPACK_PACKAGE_NAME cnfconv)
set(CPACK_PACKAGE_VENDOR "The cnfconv authors")
set(CPACK_PACKAGE_CONTACT "The cnfconv authors <maintainers@users.noreply.c-seed-675fd7cd.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for a package listing.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "cnfconv converts the configuration record BRAXEL.CNF of a BRAXEL\n"
  "release 2.0 to 2.3 (with its translation table BRAXEL.XLT) or of a\n"
  "release 3.0 to 3.1 into the release 3.1a record NEW.CNF, after a\n"
  "one-key menu. The old files are only read, never changed.\n"
  "cnfcheck tells beforehand, changing nothing, which key a folder's\n"
  "BRAXEL.CNF calls for, where its BRAXEL.XLT is wrong and how the\n"
  "conversion there would end. cnfupgrade does the whole job for many\n"
  "folders: each record converted with the key its size calls for and\n"
  "put in place in one step, the old one kept as BRAXEL.OLD.")
# A native Debian package carries a changelog: CHANGELOG.md's entries in
# Debian's form (cmake/release.cmake), each dated with its release in the
# form Debian wants (English day and month names, whatever the locale).
if(NOT WIN32)
  find_program(GZIP_PROGRAM gzip)
endif()
if(NOT WIN32 AND GZIP_PROGRAM)
  include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
  set(changelog ${PROJECT_BINARY_DIR}/changelog)
  set(changelog_text "")
  foreach(entry IN LISTS CNFCONV_CHANGELOG_ITEMS)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" entry "${entry}")
    set(version ${CMAKE_MATCH_1})
    string(REPLACE "<semicolon>" ";" items "${CMAKE_MATCH_3}")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
              date -u -d ${CMAKE_MATCH_2} "+%a, %d %b %Y 00:00:00 +0000"
      OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    if(changelog_text)
      string(APPEND changelog_text "\n")
    endif()
    string(APPEND changelog_text
           "cnfconv (${version}) unstable; urgency=medium\n\n${items}\n"
           " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  endforeach()
  file(WRITE ${changelog}.in "${changelog_text}")
  configure_file(${changelog}.in ${changelog} COPYONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${changelog}
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(cnfconv_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/;/build/;/build-")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-per-package.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
