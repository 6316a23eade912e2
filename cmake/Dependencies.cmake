# Every third-party library the project uses, found once for all folders.
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(Iconv)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2   REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(XLSXW   REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)   # zint ships neither a .pc file nor a CMake config
find_library(ZINT_LIBRARY zint REQUIRED)
if(NOT TARGET zint::zint)
  add_library(zint::zint UNKNOWN IMPORTED)
  set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
endif()

if(NOT TARVO_FUZZ)
  find_package(GTest REQUIRED)
endif()
if(TARVO_GUI AND NOT TARVO_FUZZ)
  if(CMAKE_CROSSCOMPILING)  # built for Windows: the Qt tests stay on Linux, no QtTest
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
  else()
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
  endif()
  if(NOT WIN32)  # Windows: the Credential Manager's own API (platform/secret_store_windows.cpp)
    find_package(Qt6Keychain REQUIRED)
  endif()
endif()
