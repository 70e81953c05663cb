# Shared helpers: every library folder globs its own sources so that adding a
# file never needs an edit here.

# Libraries without Qt Widgets: their own precompiled header.
set(TAVO_OWN_PCH_LIBRARIES tavo_data tavo_images)

# Units compiled in batches (one compiler run for several sources of a
# target): most of a small unit's cost is the headers and inline code every
# unit instantiates again. A unit's own helpers therefore carry names of
# their own within the target. TAVO_UNITY_BATCH=0 and TAVO_UNITY_LIBRARY_BATCH=0
# put a whole target in one batch, which shows every clash at once.
option(TAVO_UNITY "Compile the libraries and test programs in batches of sources" ON)
set(TAVO_UNITY_BATCH 8 CACHE STRING "Sources per batch of a test program (0: the whole target)")
# The libraries' units are smaller than the test files: a dozen make a batch.
set(TAVO_UNITY_LIBRARY_BATCH 12 CACHE STRING "Sources per batch of a library (0: the whole target)")
# Only these targets when set (a list), every library and test program otherwise.
set(TAVO_UNITY_ONLY "" CACHE STRING "Targets compiled in batches (empty: all)")
function(tavo_unity target batch)
  if(TAVO_UNITY AND (NOT TAVO_UNITY_ONLY OR target IN_LIST TAVO_UNITY_ONLY))
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A batch includes its units, so the compiler takes them for headers and
    # warns of classes that use a unit's own (anonymous) types: not a fault.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tavo_library(<target> [DEPS <targets...>])
function(tavo_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    set(_src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # The libraries parse their common headers once (cmake/LibraryPch.h): the
  # ones without widgets each on their own, every other one on the header
  # precompiled once for all of them (their Qt definitions include its own).
  if(target IN_LIST TAVO_OWN_PCH_LIBRARIES)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/LibraryPch.h)
  else()
    if(NOT TARGET tavo_library_pch)
      add_library(tavo_library_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
      target_link_libraries(tavo_library_pch PRIVATE tavo_data Qt6::Widgets)
      target_precompile_headers(tavo_library_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/LibraryPch.h)
    endif()
    target_precompile_headers(${target} REUSE_FROM tavo_library_pch)
  endif()
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  tavo_unity(${target} ${TAVO_UNITY_LIBRARY_BATCH})
endfunction()

# tavo_test(<target> DIR <folder under tests/> DEPS <targets...> [TEMPLATES <names...>])
# One test program per library; each test file of the folder is part of it.
# TEMPLATES names the database templates its cases start from: a ctest
# set-up fixture (<target>.templates) builds them once, on both backends,
# before any case of the program runs, so no case waits on another's build.
# It runs after tests.templates, which builds the test support's own
# (shared) templates once for all programs.
function(tavo_test target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;TEMPLATES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${target} ${_src})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tavo_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM tavo_test_pch)
  # A precompiled header the compiler refuses is a build slower than it should be: say so.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  tavo_unity(${target} ${TAVO_UNITY_BATCH})
  set(_environment "QT_QPA_PLATFORM=offscreen")
  set(_fixture)
  if(ARG_TEMPLATES)
    list(JOIN ARG_TEMPLATES "," _names)
    add_test(NAME ${target}.templates COMMAND ${target} --tavo-build-templates=${_names})
    set_tests_properties(${target}.templates PROPERTIES FIXTURES_SETUP ${target}_templates
                         FIXTURES_REQUIRED tavo_shared_templates ENVIRONMENT "${_environment}")
    set(_fixture FIXTURES_REQUIRED ${target}_templates)
  endif()
  # The discovered tests' properties pass through a generated script that
  # splits every list: one variable only (the source folder is compiled in).
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${_environment}" ${_fixture})
endfunction()
