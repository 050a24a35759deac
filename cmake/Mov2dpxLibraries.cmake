# The installed headers name one another as "mov2dpx/<folder>/<file>.h", the form callers use with
# <prefix>/include on their path. In the tree, build/include/mov2dpx is a link to the source root,
# so those lines resolve to the same files; every other file includes by the path from the source
# root.
set(MOV2DPX_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${MOV2DPX_BUILD_INCLUDE_DIR})
file(CREATE_LINK ${PROJECT_SOURCE_DIR} ${MOV2DPX_BUILD_INCLUDE_DIR}/mov2dpx SYMBOLIC)

# One static library per layer, built from every .cpp file of its folder, so that a reader finds a
# layer by its folder and a test links only the layers it exercises.
function(mov2dpx_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${x}/")
  endforeach()
  add_library(${name} STATIC ${srcs})
  mov2dpx_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${MOV2DPX_BUILD_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

mov2dpx_layer(m2d_foundation DIRS platform/foundation platform/memory)
# SMPTE timecode arithmetic, below the movie engine, whose timecode handler counts with it.
mov2dpx_layer(m2d_timecode   DIRS timecode)
mov2dpx_layer(m2d_quicktime  DIRS platform/quicktime DEPS m2d_foundation m2d_timecode)
mov2dpx_layer(m2d_workflow   DIRS platform/workflow DEPS m2d_foundation)
mov2dpx_layer(m2d_component  DIRS platform/component DEPS m2d_foundation)
# Checksums through the system's libraries: OpenSSL's libcrypto (MD5, SHA-256) and libxxhash (XXH128).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBXXHASH REQUIRED IMPORTED_TARGET libxxhash)
mov2dpx_layer(m2d_digest     DIRS platform/digest DEPS m2d_foundation PkgConfig::LIBCRYPTO PkgConfig::LIBXXHASH)
mov2dpx_layer(m2d_imagedesc  DIRS imagedesc DEPS m2d_quicktime)
mov2dpx_layer(m2d_movie      DIRS movie DEPS m2d_imagedesc m2d_quicktime)
mov2dpx_layer(m2d_dpx        DIRS dpx DEPS m2d_foundation)
# Sound beside the pictures: PCM forms, channel layouts, Broadcast WAV / RF64 files.
mov2dpx_layer(m2d_audio      DIRS audio DEPS m2d_quicktime m2d_foundation m2d_dpx m2d_codec)
target_compile_definitions(m2d_dpx PRIVATE MOV2DPX_VERSION="${PROJECT_VERSION}")
# The decoder behind --decode: its interface and library-free parts (which the translator uses), and,
# only with MOV2DPX_DECODE, the implementation over FFmpeg's libraries, which nothing but the
# command and the tests link.
mov2dpx_layer(m2d_codec      DIRS codec EXCLUDE codec/ffmpeg)
# The command loads FFmpeg's side from its own shared object (cli/CMakeLists.txt), installed in
# lib/mov2dpx/codec/ (a folder below lib/mov2dpx/, so that the Debian package runs no ldconfig for
# a library that is not the system's): the loader (dlopen, in the C library since glibc 2.34) looks
# there from the program's folder.
include(GNUInstallDirs)
set(MOV2DPX_CODEC_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/mov2dpx/codec)
file(RELATIVE_PATH MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${MOV2DPX_CODEC_LIBRARY_DIR})
set_property(SOURCE ${PROJECT_SOURCE_DIR}/codec/codec_loader.cpp TARGET_DIRECTORY m2d_codec APPEND PROPERTY
  COMPILE_DEFINITIONS MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM="${MOV2DPX_CODEC_LIBRARY_FROM_PROGRAM}")
if(MOV2DPX_DECODE)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  mov2dpx_layer(m2d_codec_ffmpeg DIRS codec/ffmpeg DEPS m2d_codec PkgConfig::FFMPEG)
endif()
# The writers between the translator and the file system: frames handed over in order, written by
# a pool of workers, told back in order.
find_package(Threads REQUIRED)
mov2dpx_layer(m2d_pipeline   DIRS pipeline DEPS m2d_dpx m2d_quicktime Threads::Threads)
mov2dpx_layer(m2d_translator DIRS translator DEPS m2d_pipeline m2d_digest m2d_dpx m2d_movie m2d_codec m2d_audio)
mov2dpx_layer(m2d_rewrap     DIRS rewrap DEPS m2d_dpx m2d_imagedesc m2d_quicktime m2d_audio)
mov2dpx_layer(m2d_action     DIRS action DEPS m2d_translator m2d_workflow)
# Reports of a run (JSON for scripts, a page for people), filled by a sink beside the action's.
find_package(nlohmann_json 3 REQUIRED)
# The page's thumbnails are PNG files written by libpng.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
mov2dpx_layer(m2d_report     DIRS report DEPS m2d_translator PkgConfig::LIBCRYPTO PkgConfig::LIBPNG
              nlohmann_json::nlohmann_json)
mov2dpx_layer(m2d_videoout   DIRS videoout DEPS m2d_component)
