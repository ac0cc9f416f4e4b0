# Every third-party library comes from the system (Debian packages); .ci/run installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(GTest REQUIRED)
if(VESMORA_BENCH)
  find_package(benchmark REQUIRED)
endif()

# JNI: headers and libjvm from the JDK (openjdk-17-jdk-headless).
set(JAVA_AWT_LIBRARY NotNeeded)
set(JAVA_AWT_INCLUDE_PATH NotNeeded)
find_package(JNI REQUIRED)
find_package(Java REQUIRED COMPONENTS Development)

# cpp-httplib is header-only (libcpp-httplib-dev).
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(httplib_hdr INTERFACE)
target_include_directories(httplib_hdr INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(httplib_hdr INTERFACE Threads::Threads)
