# The day of this release, in the form YYYY-MM-DD: the date of the man page
# and of the Debian package's changelog entry, so that neither depends on the
# day of the build.  Set it together with the version (project() in the top
# CMakeLists.txt) for each release.
set(CNFCONV_RELEASE_DATE 2026-12-22)
