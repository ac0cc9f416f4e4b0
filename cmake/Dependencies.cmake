# Every third-party library comes from the system (Debian packages); .ci/run installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
find_package(GTest REQUIRED)
if(VESMORA_BENCH)
  find_package(benchmark REQUIRED)
endif()

# JNI: headers and libjvm from the JDK (openjdk-17-jdk-headless).
set(_jdk_hints $ENV{JAVA_HOME} /usr/lib/jvm/java-17-openjdk-amd64 /usr/lib/jvm/default-java)
find_path(JNI_INCLUDE_DIR jni.h PATHS ${_jdk_hints} PATH_SUFFIXES include REQUIRED NO_DEFAULT_PATH)
find_library(JVM_LIBRARY jvm PATHS ${_jdk_hints} PATH_SUFFIXES lib/server REQUIRED NO_DEFAULT_PATH)
find_program(JAVAC_EXECUTABLE javac PATHS ${_jdk_hints} PATH_SUFFIXES bin NO_DEFAULT_PATH)
add_library(vesmora_jni INTERFACE)
target_include_directories(vesmora_jni INTERFACE ${JNI_INCLUDE_DIR} ${JNI_INCLUDE_DIR}/linux)
# libjvm is linked only by what starts a JVM itself (the JNI tests); the game finds a running VM.
add_library(vesmora_jvm INTERFACE)
target_link_libraries(vesmora_jvm INTERFACE vesmora_jni ${JVM_LIBRARY})
get_filename_component(JVM_LIBRARY_DIR ${JVM_LIBRARY} DIRECTORY)
target_link_options(vesmora_jvm INTERFACE "-Wl,-rpath,${JVM_LIBRARY_DIR}")

# cpp-httplib: Debian ships the code compiled in libcpp-httplib (with TLS, zlib and brotli on), so
# take its flags from pkg-config to keep the class layouts identical.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(httplib_hdr INTERFACE)
target_link_libraries(httplib_hdr INTERFACE PkgConfig::CPPHTTPLIB Threads::Threads)
