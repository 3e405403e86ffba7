# velmora_check_layers(FOLDERS dir ...)
# Registers the CTest test check_layers: scripts/check_layers.py checks every #include of the libraries
# and programs defined in the given folders against scripts/layers.txt (which folder may include which)
# and against what each target links; and tst_check_layers, the check's own test. Call it after those
# folders are added. CMake writes what the script needs to know of the targets into
# <build>/layers/targets.txt, one tab-separated fact a line:
#   target  NAME TYPE SOURCE_DIR       a target of the folders, or one they link (an imported one,
#                                      such as Qt6::Widgets, has SOURCE_DIR "-")
#   source  NAME PATH                  a source of NAME as given to add_library/add_executable
#   link    NAME DEP                   a direct link of NAME (PUBLIC and PRIVATE)
#   iface   NAME DEP                   NAME's INTERFACE_LINK_LIBRARIES entry (PRIVATE ones of a static
#                                      library appear as $<LINK_ONLY:DEP>)
#   incdir  NAME DIR                   an include folder an imported Qt target gives its users
# Appends "KIND<tab>NAME<tab>VALUE" to lines for each value of the property; leaves them in _values.
macro(_velmora_layer_facts kind name property)
  get_target_property(_values ${name} ${property})
  if(NOT _values)
    set(_values)
  endif()
  foreach(_value IN LISTS _values)
    list(APPEND lines "${kind}\t${name}\t${_value}")
  endforeach()
endmacro()

function(velmora_check_layers)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  set(queue)
  foreach(folder IN LISTS ARG_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND queue ${targets})
    endif()
  endforeach()
  set(lines)
  set(seen)
  while(queue)
    list(POP_FRONT queue name)
    if(name IN_LIST seen OR NOT TARGET ${name})
      continue()
    endif()
    list(APPEND seen ${name})
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(imported ${name} IMPORTED)
    if(imported)
      list(APPEND lines "target\t${name}\t${type}\t-")
      _velmora_layer_facts(incdir ${name} INTERFACE_INCLUDE_DIRECTORIES)
    else()
      get_target_property(source_dir ${name} SOURCE_DIR)
      list(APPEND lines "target\t${name}\t${type}\t${source_dir}")
      _velmora_layer_facts(source ${name} SOURCES)
      _velmora_layer_facts(link ${name} LINK_LIBRARIES)
      list(APPEND queue ${_values})
    endif()
    _velmora_layer_facts(iface ${name} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS _values)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      list(APPEND queue ${dep})
    endforeach()
  endwhile()
  list(JOIN lines "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/layers/targets.txt "${text}\n")

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME check_layers
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_layers.py
            --root ${PROJECT_SOURCE_DIR} --table ${PROJECT_SOURCE_DIR}/scripts/layers.txt
            --targets ${PROJECT_BINARY_DIR}/layers/targets.txt)
  # The check itself, on a small tree of its own with one broken rule a row.
  add_test(NAME tst_check_layers
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/layers/tst_check_layers.py)
  set_tests_properties(check_layers tst_check_layers PROPERTIES TIMEOUT 120)
endfunction()
