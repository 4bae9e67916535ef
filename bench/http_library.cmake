# Bench servers that answer only the transfer load, each over one HTTP library
# (bench/http_library, run by bench/http_library.sh). They are built on demand
# only, and one whose library is not installed is left out.
include(${CMAKE_CURRENT_LIST_DIR}/http_library/servers.cmake)
