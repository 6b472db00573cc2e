# knb_embed_text(<symbol> FILES <file>... [SUBST <token> <value>]...)
# Joins the files (in the order given) into knb::embedded::<symbol>, declared in the generated
# header "embedded/<symbol>.h", and adds the generated source to the shell library.
function(knb_embed_text symbol)
  cmake_parse_arguments(E "" "" "FILES;SUBST" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/generated/embedded)
  file(MAKE_DIRECTORY ${out_dir})
  set(subst_args "")
  list(LENGTH E_SUBST n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET E_SUBST ${i} tok)
      list(GET E_SUBST ${j} val)
      list(APPEND subst_args --subst "${tok}" "${val}")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${out_dir}/${symbol}.cpp ${out_dir}/${symbol}.h
    COMMAND knb_embed ${symbol} ${out_dir}/${symbol}.cpp ${out_dir}/${symbol}.h ${subst_args} -- ${E_FILES}
    DEPENDS knb_embed ${E_FILES}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY KNB_GENERATED_SOURCES ${out_dir}/${symbol}.cpp)
  # The command's rule lives in this folder only; a target here lets the library that compiles the
  # generated source (in another folder) depend on it, so the files exist before they are compiled.
  add_custom_target(knb_embed_${symbol} DEPENDS ${out_dir}/${symbol}.cpp ${out_dir}/${symbol}.h)
  set_property(GLOBAL APPEND PROPERTY KNB_GENERATED_TARGETS knb_embed_${symbol})
endfunction()
