# vesmora_version: the generated "VesmoraVersion.h" (VESMORA_VERSION, ...), for the player, the server and
# the game library alike; it depends on nothing, so server code may include it too.
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/Version.h.in ${PROJECT_BINARY_DIR}/generated/VesmoraVersion.h @ONLY)
add_library(vesmora_version INTERFACE)
target_include_directories(vesmora_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
                                                     $<INSTALL_INTERFACE:include/vesmora>)
