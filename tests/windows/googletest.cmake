# GoogleTest for the Windows build.  Debian's GoogleTest libraries are built
# for the build machine; a cross build compiles GoogleTest's own sources
# (Debian's googletest package) with the target's compiler instead.
set(CNFCONV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for a cross-compiled target")

if(CMAKE_CROSSCOMPILING AND EXISTS ${CNFCONV_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest uses Win32 threads on Windows; it needs no pthreads.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  # SYSTEM: GoogleTest's headers are not held to the project's warnings.
  add_subdirectory(${CNFCONV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  # The names find_package(GTest) gives, where this GoogleTest lacks them.
  foreach(library gtest gtest_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
