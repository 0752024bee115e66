# kf_glew: GLEW for the Windows build, compiled statically from the pre-generated glew.c of Debian's
# source package (Debian ships no Windows build of GLEW). The source is fetched into the build folder
# on first configure, or taken from KF_GLEW_SOURCE_DIR (an unpacked glew-x.y.z folder) when given.

set(KF_GLEW_SOURCE_DIR "" CACHE PATH "Unpacked GLEW source tree; fetched with apt-get source when empty")

function(kf_fetch_glew_source out_dir)
  set(fetch_dir ${CMAKE_BINARY_DIR}/_deps/glew)
  file(GLOB glew_c ${fetch_dir}/glew-*/src/glew.c)
  if(NOT glew_c)
    message(STATUS "Fetching the GLEW source package into ${fetch_dir}")
    execute_process(
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-fetch-glew.sh ${fetch_dir}
      RESULT_VARIABLE result
      OUTPUT_VARIABLE glew_c
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Could not fetch the GLEW source package (scripts/windows-fetch-glew.sh)")
    endif()
  endif()
  get_filename_component(src_dir ${glew_c} DIRECTORY)
  get_filename_component(root ${src_dir} DIRECTORY)
  set(${out_dir} ${root} PARENT_SCOPE)
endfunction()

if(KF_GLEW_SOURCE_DIR)
  set(kf_glew_root ${KF_GLEW_SOURCE_DIR})
else()
  kf_fetch_glew_source(kf_glew_root)
endif()

add_library(kf_glew STATIC ${kf_glew_root}/src/glew.c)
target_compile_definitions(kf_glew PUBLIC GLEW_STATIC GLEW_NO_GLU)
target_include_directories(kf_glew SYSTEM PUBLIC ${kf_glew_root}/include)
target_link_libraries(kf_glew PUBLIC opengl32)
