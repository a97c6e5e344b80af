# nlohmann/json, the JSON library the tests read cnfcheck's output with
# (Debian's nlohmann-json3-dev): the target nlohmann_json::nlohmann_json.
#
# It is header-only.  A cross build (MinGW) finds none of the build
# machine's packages, so there it takes the header alone, through a folder
# of its own that holds nothing but nlohmann/: adding /usr/include itself
# would put the build machine's C library before the target's.
find_package(nlohmann_json 3 QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(CNFCONV_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include
            NO_CMAKE_FIND_ROOT_PATH REQUIRED
            DOC "The folder that holds nlohmann/json.hpp (Debian: nlohmann-json3-dev)")
  set(cnfconv_json_include ${PROJECT_BINARY_DIR}/nlohmann-json-include)
  file(MAKE_DIRECTORY ${cnfconv_json_include})
  file(CREATE_LINK ${CNFCONV_NLOHMANN_JSON_DIR}/nlohmann ${cnfconv_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${cnfconv_json_include})
endif()
