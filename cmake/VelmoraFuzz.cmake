# velmora_add_fuzzer(name SOURCES fuzz_<name>.cpp ... LIBS lib ...)
# Adds the libFuzzer program fuzz_<name> (convention: fuzz/<name>/fuzz_<name>.cpp, seeds in
# fuzz/<name>/corpus/) and lists it in <build>/fuzz/fuzzers.txt, which scripts/fuzz.sh runs.
function(velmora_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZERS ${name})
endfunction()

# Call once after every velmora_add_fuzzer.
function(velmora_write_fuzzer_list)
  get_property(names GLOBAL PROPERTY VELMORA_FUZZERS)
  list(JOIN names "\n" text)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()
