function(vantro_warnings target)
  # libstdc++ 12's std::stable_sort calls the deprecated std::get_temporary_buffer, which
  # clang reports at every instantiation in our code; nothing of ours uses it directly.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Wno-deprecated-declarations)
endfunction()
