# velmora_add_test(name SOURCES a.cpp ... LIBS lib ... [TIMEOUT seconds])
# Registers one QtTest executable with CTest. GUI tests run on the offscreen platform; a program a test
# starts from a folder without config/ keeps its per-user folder in the build tree, not in the home,
# one folder per test, so that tests run side by side (ctest -j) share none.
#
# Test programs compile against a precompiled header of the Qt modules they use (see
# _velmora_test_pch): QtCore, and QtGui with QtWidgets for the tests of windows.

# Whether `libs` bring Qt Widgets to the target that links them, as a usage requirement (what defines
# QT_WIDGETS_LIB for it); libraries linked for their code alone (LINK_ONLY) do not.
function(_velmora_links_widgets out)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending lib)
    if(lib STREQUAL "Qt6::Widgets")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(alias ${lib} ALIASED_TARGET)
    if(alias)
      list(APPEND pending ${alias})
    endif()
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(NOT dep MATCHES "^\\$<")
        list(APPEND pending ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The precompiled header a test reuses: one program per kind builds it, with no definitions of its own
# beyond the build's and those of the Qt modules in it (GCC takes a precompiled header only where each
# macro defined when it was made is defined alike; macros the header never reads may be added). The
# module headers precompiled read none of the per-test macros (QT_TESTCASE_BUILDDIR, QT_TESTLIB_LIB,
# the other modules'), which is why QtTest itself stays out. ccache caches these compilations only with
# the sloppiness below; without it they are compiled, never taken from a stale entry.
function(_velmora_test_pch name widgets)
  if(widgets)
    set(host velmora_test_pch_widgets)
    set(headers <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
    set(qt Qt6::Widgets)
  else()
    set(host velmora_test_pch_core)
    set(headers <QtCore/QtCore>)
    set(qt Qt6::Core)
  endif()
  if(NOT TARGET ${host})
    set(main ${PROJECT_BINARY_DIR}/${host}.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "int main() { return 0; }\n")
    endif()
    add_executable(${host} EXCLUDE_FROM_ALL ${main})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${host} PRIVATE ${qt})
    target_precompile_headers(${host} PRIVATE ${headers})
    _velmora_pch_launcher(${host})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${host})
  _velmora_pch_launcher(${name})
endfunction()

function(_velmora_pch_launcher target)
  if(VELMORA_CCACHE)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${VELMORA_CCACHE}")
  endif()
endfunction()

option(VELMORA_TEST_PCH "Compile the test programs against precompiled Qt headers (GCC)" ON)

function(velmora_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                             VELMORA_PROJECT_VERSION="${PROJECT_VERSION}")
  # GCC checks a reused header's macros as described above; other compilers compile the headers.
  if(VELMORA_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    _velmora_links_widgets(widgets ${ARG_LIBS})
    _velmora_test_pch(${name} ${widgets})
    # Without a header of its own to run moc on, the target's moc file is empty: loading the
    # precompiled header would be all its compilation costs.
    set(headers ${ARG_SOURCES})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    if(NOT headers)
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-home/${name}")
endfunction()
