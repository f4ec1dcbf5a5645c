# The face detector: dlib's frontal face detector (a HOG detector whose model
# is in its header), compiled in every build from Debian's source package in
# TVN_DLIB_SOURCE (fetched when the folder is empty, without the package's
# 200 MB archive of other models). Most of it is templates, compiled where
# src/fit/face_finder.cpp uses them; tvn_dlib holds the few files of the
# library it needs besides (base64 and the entropy decoder of the model's
# packed form, its configuration check) and the model, unpacked once by a tool run on the build
# machine. Everywhere without dlib's SIMD paths (DLIB_DO_NOT_USE_SIMD): the
# same arithmetic, so the same faces, on every build.
tvn_get_source(dlib ${TVN_DLIB_SOURCE} dlib/image_processing/frontal_face_detector.h orig-dlib-models)
set(tvn_dlib_definitions DLIB_DO_NOT_USE_SIMD DLIB_NO_GUI_SUPPORT DLIB_DISABLE_ASSERTS)
set(tvn_face_model ${CMAKE_BINARY_DIR}/dlib/face_model.cpp)
if(NOT EXISTS ${tvn_face_model})
  find_program(TVN_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(writer ${CMAKE_BINARY_DIR}/dlib/write_face_model)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dlib)
  message(STATUS "Unpacking the face detector's model with ${TVN_HOST_CXX}")
  execute_process(
    COMMAND ${TVN_HOST_CXX} -std=c++17 -O2 -DDLIB_NO_GUI_SUPPORT -isystem ${TVN_DLIB_SOURCE}
            ${CMAKE_SOURCE_DIR}/tools/write_face_model.cpp ${TVN_DLIB_SOURCE}/dlib/base64/base64_kernel_1.cpp
            ${TVN_DLIB_SOURCE}/dlib/entropy_decoder/entropy_decoder_kernel_2.cpp -o ${writer}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${writer} ${tvn_face_model}.part COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${tvn_face_model}.part ${tvn_face_model})
endif()
# test_for_odr_violations.cpp: the symbols by which dlib's headers check that
# everything is compiled with the same configuration.
add_library(tvn_dlib STATIC ${tvn_face_model} ${TVN_DLIB_SOURCE}/dlib/base64/base64_kernel_1.cpp
            ${TVN_DLIB_SOURCE}/dlib/entropy_decoder/entropy_decoder_kernel_2.cpp
            ${TVN_DLIB_SOURCE}/dlib/test_for_odr_violations.cpp)
target_include_directories(tvn_dlib SYSTEM PUBLIC ${TVN_DLIB_SOURCE})
target_compile_definitions(tvn_dlib PUBLIC ${tvn_dlib_definitions})
# The same results everywhere: no fused multiply-add in its arithmetic.
target_compile_options(tvn_dlib PRIVATE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-ffp-contract=off>)
tvn_ship_licence(dlib ${TVN_DLIB_SOURCE}/LICENSE.txt)
