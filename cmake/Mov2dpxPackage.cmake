# The whole system as one library for other code: libmov2dpx.a carries the objects of every layer
# (compiled once, for the layer libraries the tests link); its public headers install under
# include/mov2dpx/ in the layout of the source folders and are included as <mov2dpx/movie/MyMovie.h>
# with <prefix>/include on the path; both find_package(mov2dpx) and pkg-config find it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(Threads REQUIRED)

set(MOV2DPX_LAYER_LIBRARIES
  m2d_foundation m2d_digest m2d_timecode m2d_quicktime m2d_workflow m2d_component m2d_imagedesc
  m2d_movie m2d_dpx m2d_audio m2d_codec m2d_pipeline m2d_translator m2d_rewrap m2d_action m2d_videoout)
# The public surface: the movie services' calls, the subsystems' headers and the platform records
# they name. Only these install; each includes only others of this list (as "mov2dpx/..."), so the
# engine's inner layers (io, atoms, model, storage, handlers) can change freely.
# scripts/test-install.sh checks that each compiles alone from an installation.
set(MOV2DPX_PUBLIC_HEADERS
  platform/memory/handle.h
  platform/foundation/geometry.h
  platform/foundation/system_log.h
  platform/foundation/url.h
  platform/digest/hasher.h
  platform/digest/checksum_file.h
  timecode/timecode.h
  platform/quicktime/core/sample_descriptions.h
  platform/quicktime/core/status_codes.h
  platform/quicktime/core/types.h
  platform/quicktime/api/movies.h
  platform/quicktime/api/sample_references.h
  platform/quicktime/api/ns_movie.h
  platform/workflow/bundle_action.h
  platform/workflow/observation.h
  platform/workflow/parameter_dictionary.h
  platform/workflow/text_field.h
  platform/workflow/value.h
  platform/workflow/view.h
  platform/component/call_places.h
  platform/component/component.h
  platform/component/component_call_record.h
  platform/component/component_dispatch.h
  platform/component/component_registration.h
  platform/component/component_request.h
  platform/component/component_types.h
  imagedesc/extension_records.h
  imagedesc/image_description_extensions.h
  imagedesc/standard_image_parameters.h
  videoout/recording_video_output.h
  videoout/video_output_calls.h
  videoout/video_output_requests.h
  movie/MyMovie.h
  dpx/DPXHeader.h
  dpx/byte_order.h
  dpx/codec_description.h
  dpx/header_template.h
  dpx/movie_header.h
  dpx/sample_form.h
  dpx/text_field.h
  codec/frame_decoder.h
  codec/codec_library.h
  codec/sound_decoder.h
  codec/thumbnail_maker.h
  pipeline/file_sink.h
  pipeline/frame_file.h
  pipeline/ordered_pool.h
  translator/DecodeSettings.h
  dpx/header_reader.h
  dpx/form_codec.h
  translator/DpxProgressCallback.h
  translator/frame_plan.h
  translator/header_text.h
  translator/name_template.h
  translator/movie_header.h
  translator/output_claims.h
  translator/translation_options.h
  translator/written_file_listener.h
  translator/QTToDPXTranslator.h
  translator/sequence_verify.h
  action/path_source.h
  rewrap/frame_rate.h
  rewrap/movie_rewrap.h
  rewrap/rewrap_plan.h
  rewrap/sequence_files.h
  action/QTToDPXAction.h)

# "mov2dpx" is the command's target name, so the library target has its own and takes the name
# mov2dpx only as a file (libmov2dpx.a) and as the exported target mov2dpx::mov2dpx.
add_library(mov2dpx_library STATIC)
foreach(layer ${MOV2DPX_LAYER_LIBRARIES})
  target_sources(mov2dpx_library PRIVATE $<TARGET_OBJECTS:${layer}>)
endforeach()
set_target_properties(mov2dpx_library PROPERTIES
  OUTPUT_NAME mov2dpx
  EXPORT_NAME mov2dpx
  LINKER_LANGUAGE CXX
  POSITION_INDEPENDENT_CODE ON)
target_compile_features(mov2dpx_library INTERFACE cxx_std_20)
target_include_directories(mov2dpx_library INTERFACE
  $<BUILD_INTERFACE:${MOV2DPX_BUILD_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(mov2dpx_library INTERFACE Threads::Threads PkgConfig::LIBCRYPTO PkgConfig::LIBXXHASH)
# Objects built with the sanitizers need their runtimes wherever they are linked.
set(MOV2DPX_PC_EXTRA_LIBS "")
if(MOV2DPX_SANITIZE)
  target_link_options(mov2dpx_library INTERFACE -fsanitize=address,undefined)
  set(MOV2DPX_PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()
add_library(mov2dpx::mov2dpx ALIAS mov2dpx_library)

# FFmpeg's decoders for TranslationOptions::decode, where they are built, in a library of their own
# (libmov2dpx_decode.a; mov2dpx::decode, pkg-config mov2dpx-decode), so that only programs that
# decode link FFmpeg's libraries.
set(MOV2DPX_WITH_DECODERS OFF)
if(TARGET m2d_codec_ffmpeg)
  set(MOV2DPX_WITH_DECODERS ON)
  add_library(mov2dpx_decode_library STATIC $<TARGET_OBJECTS:m2d_codec_ffmpeg>)
  set_target_properties(mov2dpx_decode_library PROPERTIES
    OUTPUT_NAME mov2dpx_decode
    EXPORT_NAME decode
    LINKER_LANGUAGE CXX
    POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(mov2dpx_decode_library INTERFACE mov2dpx_library PkgConfig::FFMPEG)
  add_library(mov2dpx::decode ALIAS mov2dpx_decode_library)
  install(TARGETS mov2dpx_decode_library EXPORT mov2dpxTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT mov2dpx_development)
  list(APPEND MOV2DPX_PUBLIC_HEADERS codec/ffmpeg/ffmpeg_decoders.h codec/ffmpeg/ffmpeg_library.h)
endif()

install(TARGETS mov2dpx_library EXPORT mov2dpxTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT mov2dpx_development)
foreach(header ${MOV2DPX_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mov2dpx/${dir}
    COMPONENT mov2dpx_development)
endforeach()

set(MOV2DPX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mov2dpx)
install(EXPORT mov2dpxTargets
  NAMESPACE mov2dpx::
  DESTINATION ${MOV2DPX_CMAKE_DIR}
  COMPONENT mov2dpx_development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mov2dpxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mov2dpxConfig.cmake
  INSTALL_DESTINATION ${MOV2DPX_CMAKE_DIR})
# 0.x releases may change the interface from one minor version to the next.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mov2dpxConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mov2dpxConfig.cmake ${PROJECT_BINARY_DIR}/mov2dpxConfigVersion.cmake
  DESTINATION ${MOV2DPX_CMAKE_DIR}
  COMPONENT mov2dpx_development)

# The .pc file finds its prefix from where it lies, so an installation can be moved (or installed
# with `cmake --install --prefix`) and still be found.
file(RELATIVE_PATH MOV2DPX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MOV2DPX_PC_TO_PREFIX "${MOV2DPX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/mov2dpx.pc.in ${PROJECT_BINARY_DIR}/mov2dpx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mov2dpx.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT mov2dpx_development)
if(MOV2DPX_WITH_DECODERS)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/mov2dpx-decode.pc.in ${PROJECT_BINARY_DIR}/mov2dpx-decode.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/mov2dpx-decode.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT mov2dpx_development)
endif()

install(TARGETS mov2dpx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mov2dpx_runtime)
