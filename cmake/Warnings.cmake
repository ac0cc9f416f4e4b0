add_library(vesmora_options INTERFACE)
target_compile_options(vesmora_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(VESMORA_WERROR)
  target_compile_options(vesmora_options INTERFACE -Werror)
endif()
if(VESMORA_SANITIZE)
  target_compile_options(vesmora_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vesmora_options INTERFACE -fsanitize=address,undefined)
endif()
if(VESMORA_FUZZ)
  target_compile_options(vesmora_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(vesmora_options INTERFACE -fsanitize=address,undefined)
endif()

# vesmora_module(<target> <dir> LIBS <libs...> [EXCLUDE <files...>]): a static library of every .cpp
# under <dir> but the excluded ones (file names relative to <dir>).
function(vesmora_module target dir)
  cmake_parse_arguments(M "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(f ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${dir}/${f})
  endforeach()
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${M_LIBS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC $<BUILD_INTERFACE:vesmora_options> ${M_LIBS})
endfunction()

# vesmora_test(<target> <dir> LIBS <libs...>): a GoogleTest executable of every .cpp under <dir>.
function(vesmora_test target dir)
  if(NOT VESMORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(M "" "" "LIBS;LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(f ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${dir}/${f})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE vesmora_options ${M_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE VESMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               VESMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels ${M_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}"
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# vesmora_java_classes(<test target> <java dir> <definition>): compiles every .java under <java dir>
# and under tests/java (the host activity stand-in all JNI tests share) before <test target> builds,
# and hands the class folder to it as the string macro <definition>.
function(vesmora_java_classes target java_dir definition)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-java-classes)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${java_dir}/*.java ${PROJECT_SOURCE_DIR}/tests/java/*.java)
  set(stamp ${out_dir}/.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${JAVAC_EXECUTABLE} -d ${out_dir} ${srcs}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${srcs}
    COMMENT "Compiling the Java classes of ${target}")
  add_custom_target(${target}_java DEPENDS ${stamp})
  add_dependencies(${target} ${target}_java)
  target_link_libraries(${target} PRIVATE vesmora_jvm)
  target_compile_definitions(${target} PRIVATE ${definition}="${out_dir}")
endfunction()
