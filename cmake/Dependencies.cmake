# Every third-party library comes from the system (Debian packages); scripts/deps.sh installs them.
# Each part looks up only what it links, so a library-only build needs only the first block.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The browser build (the web preset): the libraries come from Debian's source packages built with
# emcc by scripts/web-deps into VESMORA_WEB_DEPS; GLES2 is WebGL and HTTP is the browser's.
if(EMSCRIPTEN)
  set(VESMORA_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps" CACHE PATH "Prefix of the emcc-built libraries")
  if(NOT EXISTS "${VESMORA_WEB_DEPS}/.libpng")
    message(FATAL_ERROR "The browser build's libraries are missing: run scripts/web-deps")
  endif()
  set(ENV{PKG_CONFIG_LIBDIR} "${VESMORA_WEB_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  list(APPEND CMAKE_FIND_ROOT_PATH "${VESMORA_WEB_DEPS}")
  add_library(PkgConfig::GLESV2 INTERFACE IMPORTED)
  # Ahead of the toolchain's own (older, incompatible) SDL headers, which it puts on the system path.
  include_directories(BEFORE "${VESMORA_WEB_DEPS}/include/SDL2")
endif()

# The engine and the game library.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2>=2.0.20)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image>=2.0.5)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng>=1.6)
# 2.20: wrapped text keeps its alignment (TTF_SetFontWrappedAlign).
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf>=2.20)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer>=2.6)
if(NOT EMSCRIPTEN)
  pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
  # 7.85: CURLOPT_PROTOCOLS_STR.
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
endif()
if(EMSCRIPTEN)
  # Static libraries only there: libpng's own dependency is not in its plain link flags.
  target_link_libraries(PkgConfig::LIBPNG INTERFACE "${VESMORA_WEB_DEPS}/lib/libz.a")
endif()
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp>=1.9)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2>=9)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium>=1.0.18)

# In-window video (the desktop player's video host).
if(VESMORA_VIDEO)
  pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat>=59 libavcodec>=59 libswscale>=6 libswresample>=4
                    libavutil>=57)
endif()

# The server's stores.
if(VESMORA_BUILD_SERVER)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3>=3.35)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq>=13)
endif()

if(VESMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VESMORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# JNI: the Java host's entry points (an Android build: the NDK's jni.h) and the JNI tests, which
# start a JVM themselves and so also need libjvm (any JDK CMake's FindJNI finds).
add_library(vesmora_jni INTERFACE)
if(VESMORA_JNI)
  if(ANDROID)
    find_package(JNI REQUIRED)
  else()
    # Whatever JDK javac belongs to, unless JAVA_HOME names one.
    find_package(Java COMPONENTS Development)
    if(NOT DEFINED JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME} AND Java_JAVAC_EXECUTABLE)
      file(REAL_PATH ${Java_JAVAC_EXECUTABLE} _vesmora_javac)
      cmake_path(GET _vesmora_javac PARENT_PATH _vesmora_jdk_bin)
      cmake_path(GET _vesmora_jdk_bin PARENT_PATH JAVA_HOME)
    endif()
    find_package(JNI REQUIRED COMPONENTS JVM)
  endif()
  target_include_directories(vesmora_jni INTERFACE ${JAVA_INCLUDE_PATH} ${JAVA_INCLUDE_PATH2})
  # libjvm is linked only by what starts a JVM itself (the JNI tests); the game finds a running VM.
  if(VESMORA_BUILD_TESTS AND NOT ANDROID)
    if(NOT Java_JAVAC_EXECUTABLE)
      message(FATAL_ERROR "The JNI tests need javac (a JDK), or configure with -DVESMORA_JNI=OFF")
    endif()
    add_library(vesmora_jvm INTERFACE)
    target_link_libraries(vesmora_jvm INTERFACE vesmora_jni ${JAVA_JVM_LIBRARY})
    get_filename_component(JVM_LIBRARY_DIR ${JAVA_JVM_LIBRARY} DIRECTORY)
    target_link_options(vesmora_jvm INTERFACE "-Wl,-rpath,${JVM_LIBRARY_DIR}")
    set(JAVAC_EXECUTABLE ${Java_JAVAC_EXECUTABLE})
  endif()
endif()

# cpp-httplib, a test and benchmark client only: Debian ships the code compiled in libcpp-httplib
# (with TLS, zlib and brotli on), so take its flags from pkg-config to keep the class layouts identical.
if(VESMORA_BUILD_TESTS OR VESMORA_BUILD_BENCH)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib>=0.11)
  add_library(httplib_hdr INTERFACE)
  target_link_libraries(httplib_hdr INTERFACE PkgConfig::CPPHTTPLIB Threads::Threads)
endif()
