# Install rules, the exported CMake package (find_package(Vesmora CONFIG)), pkg-config files and CPack.
# Components: "sdk" (libraries, headers, CMake package), "game" (player + resources), "server".
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VESMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vesmora)

# The whole game as one shared library: what a phone's host activity loads.
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/VesmoraShared.cpp.in ${PROJECT_BINARY_DIR}/generated/VesmoraShared.cpp @ONLY)
add_library(vesmora_shared SHARED ${PROJECT_BINARY_DIR}/generated/VesmoraShared.cpp)
# Every object of the static libraries goes in (nothing references them from the one source file); the
# plain link after the archive block brings their system libraries.
set(_vesmora_archives)
foreach(lib vesmora_game ve_ui ve_render ve_platform ve_core)
  list(APPEND _vesmora_archives $<TARGET_FILE:${lib}>)
endforeach()
target_link_libraries(vesmora_shared PRIVATE -Wl,--whole-archive ${_vesmora_archives} -Wl,--no-whole-archive
                                             $<BUILD_INTERFACE:vesmora_game>)
target_include_directories(vesmora_shared INTERFACE
  $<INSTALL_INTERFACE:include/vesmora> $<INSTALL_INTERFACE:include/vesmora/game>)
target_link_libraries(vesmora_shared INTERFACE PkgConfig::JSONCPP)
set_target_properties(vesmora_shared PROPERTIES OUTPUT_NAME vesmora VERSION ${PROJECT_VERSION}
                                                SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME vesmora)

# Inside a studio's tree the studio installs what it ships.
if(NOT VESMORA_INSTALL)
  return()
endif()

set_target_properties(vesmora_engine PROPERTIES EXPORT_NAME engine)
set_target_properties(vesmora_game PROPERTIES EXPORT_NAME game)
set_target_properties(vesmora_version PROPERTIES EXPORT_NAME version)
set_target_properties(vesmora_jni PROPERTIES EXPORT_NAME jni)

install(TARGETS ve_core ve_platform ve_render ve_ui vesmora_engine vesmora_game vesmora_version vesmora_jni
                vesmora_shared
        EXPORT VesmoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk NAMELINK_COMPONENT sdk)
# The public API only: what a host includes (docs/embedding.md) and what those headers include.
set(VESMORA_PUBLIC_HEADERS
  engine/core/ApplicationDelegate.h engine/core/Callback.h engine/core/Clock.h engine/core/Director.h
  engine/core/Geometry.h engine/core/Node.h engine/core/Ref.h engine/core/Renderer.h engine/core/Scene.h
  engine/platform/DesktopHostBridge.h engine/platform/FileUtils.h engine/platform/HostBridge.h
  engine/render/GLRenderer.h engine/render/RenderTypes.h engine/render/Window.h
  game/app/AppDelegate.h game/app/CDeploymentSettings.h)
if(VESMORA_JNI)
  list(APPEND VESMORA_PUBLIC_HEADERS engine/platform/AndroidHostEntry.h game/app/AppEntry.h)
endif()
foreach(header ${VESMORA_PUBLIC_HEADERS})
  cmake_path(GET header PARENT_PATH dir)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesmora/${dir} COMPONENT sdk)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/generated/VesmoraVersion.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesmora
        COMPONENT sdk)
install(EXPORT VesmoraTargets NAMESPACE Vesmora:: DESTINATION ${VESMORA_CMAKE_DIR} COMPONENT sdk)
if(VESMORA_VIDEO)
  set(VESMORA_CONFIG_VIDEO_DEP [["LIBAV;libavformat;libavcodec;libswscale;libswresample;libavutil"]])
  set(VESMORA_PC_VIDEO_DEPS " libavformat libavcodec libswscale libswresample libavutil")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/templates/VesmoraConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VesmoraConfig.cmake INSTALL_DESTINATION ${VESMORA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VesmoraConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VesmoraConfig.cmake ${PROJECT_BINARY_DIR}/VesmoraConfigVersion.cmake
        DESTINATION ${VESMORA_CMAKE_DIR} COMPONENT sdk)
# Relative to the .pc file, so an install moved to another prefix still finds itself.
file(RELATIVE_PATH VESMORA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VESMORA_PC_TO_PREFIX "${VESMORA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/vesmora.pc.in ${PROJECT_BINARY_DIR}/vesmora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vesmora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)

# Licence and notices travel with every component.
foreach(component sdk game server)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/${component} COMPONENT ${component})
endforeach()

# The video decoder's module, which VideoDecoder loads from the library folder beside bin/.
if(TARGET vesmora_video)
  install(TARGETS vesmora_video LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT game)
endif()
# The desktop player finds its resources at ../share/vesmora/resources beside its bin/ folder.
if(TARGET vesmora)
  install(TARGETS vesmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesmora/resources
        COMPONENT game)

if(NOT TARGET vesmora-server)
  return()
endif()

# The server as an operator runs it (deploy/vesmora-server.service).
install(TARGETS vesmora-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The shipped configuration; the package's postinst copies it to /etc/vesmora/ once, for the operator.
install(FILES ${PROJECT_SOURCE_DIR}/server/config/vesmora-server.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vesmora-server COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/images/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesmora-server/images
        COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/vesmora-server.service DESTINATION lib/systemd/system
        COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/deploy/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/server/examples
        COMPONENT server PATTERN "*.service" EXCLUDE PATTERN "debian" EXCLUDE)

# cpack (in the build folder): vesmora-server_<version>_<arch>.deb and a tarball of the same files.
set(CPACK_PACKAGE_NAME vesmora-server)
set(CPACK_PACKAGE_VENDOR "Vesmora")
set(CPACK_PACKAGE_CONTACT "Vesmora developers <dev@vesmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vesmora game server (JSON over HTTP; SQLite or PostgreSQL)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_COMPONENTS_ALL server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vesmora-server)
set(CPACK_DEBIAN_SERVER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/deploy/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
