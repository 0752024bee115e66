# Turns GLSL source files into C++ headers at build time, so shader text is edited as real GLSL
# and never as hand-escaped strings. Each file `name.glsl` becomes `glsl/name.glsl.h` declaring
# `kf::glsl::name`.

set(KF_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGlslFile.cmake)
set(KF_GLSL_OUT_DIR ${CMAKE_BINARY_DIR}/generated)

# kf_embed_glsl(<target> <file.glsl>...): adds the generated headers to <target>.
function(kf_embed_glsl target)
  kf_embed_files(${target} glsl kf::glsl ${ARGN})
endfunction()

# kf_embed_text(<target> <file>...): other text built into a program the same way (a web page, say):
# `name.ext` becomes `embedded/name.ext.h` declaring `kf::embedded::name`.
function(kf_embed_text target)
  kf_embed_files(${target} embedded kf::embedded ${ARGN})
endfunction()

function(kf_embed_files target folder namespace)
  set(headers)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(name ${src} NAME)
    get_filename_component(stem ${src} NAME_WE)
    set(out ${KF_GLSL_OUT_DIR}/${folder}/${name}.h)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DNAME=${stem} -DNAMESPACE=${namespace}
              -P ${KF_EMBED_SCRIPT}
      DEPENDS ${abs} ${KF_EMBED_SCRIPT}
      COMMENT "Embedding ${name}"
      VERBATIM)
    list(APPEND headers ${out})
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PUBLIC ${KF_GLSL_OUT_DIR})
endfunction()
