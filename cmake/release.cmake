# The release, from CHANGELOG.md, the one place a release is written down:
#
#   CNFCONV_RELEASE_DATE    the day of the newest release, YYYY-MM-DD: the date
#                           of the man pages and of the packages, so that none
#                           depends on the day of the build
#   CNFCONV_CHANGELOG_ITEMS for each release, newest first, a list of
#                           "VERSION|DATE|TEXT", TEXT the release's items as
#                           Debian's changelog writes them, with each
#                           semicolon written <semicolon>, as a list needs
#
# The newest release must be the project's version (project() in the top
# CMakeLists.txt): a new version without its entry stops the configure.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
endif()
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md cnfconv_changelog)
# Each line an element of a list, its semicolons kept apart.
string(REPLACE ";" "<semicolon>" cnfconv_changelog "${cnfconv_changelog}")
string(REPLACE "\n" ";" cnfconv_changelog "${cnfconv_changelog}")

set(CNFCONV_CHANGELOG_ITEMS "")
set(release "")
foreach(line IN LISTS cnfconv_changelog)
  if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    if(release)
      list(APPEND CNFCONV_CHANGELOG_ITEMS "${release}|${text}")
    endif()
    set(release "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    set(text "")
  elseif(release AND line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(release AND line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(release AND NOT line STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md: a line that is no item of a release: ${line}")
  endif()
endforeach()
if(release)
  list(APPEND CNFCONV_CHANGELOG_ITEMS "${release}|${text}")
endif()

list(GET CNFCONV_CHANGELOG_ITEMS 0 newest)
string(REPLACE "|" ";" newest "${newest}")
list(GET newest 0 newest_version)
list(GET newest 1 CNFCONV_RELEASE_DATE)
if(NOT newest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest_version}, the project's "
                      "version ${PROJECT_VERSION}: write its entry first")
endif()
