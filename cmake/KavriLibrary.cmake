include(GoogleTest)

# Test files compiled together in one translation unit: the headers are parsed once per batch.
set(KAVRI_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unity translation unit (0: all of a library's)")
# The libraries' sources likewise: a batch of eight builds in a third of the time of its files one by one.
# Their internal names are unique within a library, so any grouping compiles.
option(KAVRI_UNITY_BUILD "Compile each library's sources in batches" ON)
set(KAVRI_UNITY_BATCH 8 CACHE STRING "Library sources per unity translation unit (0: all of a library's)")
# Test and fuzz programs keep line tables only, and their own code is optimised for debugging: their
# full debug information and -O2 made over half of their build time. The libraries they test keep the
# build type's flags.
set(KAVRI_TEST_DEBUG_INFO -g1 CACHE STRING "Debug information flag of test and fuzz programs (empty: as the build type)")
set(KAVRI_TEST_OPTIMIZATION -Og CACHE STRING "Optimisation flag of test and fuzz programs in RelWithDebInfo (empty: -O2)")

# kavri_test_code(<targets>...): marks targets that only tests and fuzzing link.
function(kavri_test_code)
    foreach(target IN LISTS ARGN)
        if(KAVRI_TEST_DEBUG_INFO)
            target_compile_options(${target} PRIVATE
                $<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Debug>>:${KAVRI_TEST_DEBUG_INFO}>)
        endif()
        if(KAVRI_TEST_OPTIMIZATION)
            target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:${KAVRI_TEST_OPTIMIZATION}>)
        endif()
    endforeach()
endfunction()
# Bound on one test's run, far above the slowest today.
set(KAVRI_TEST_TIMEOUT 300 CACHE STRING "Seconds one test may run")
# A window entry runs a whole suite in series, on a machine of two cores too.
set(KAVRI_WINDOW_TEST_TIMEOUT 900 CACHE STRING "Seconds one entry of window tests may run")

# kavri_library(<name> [DEPS <targets>...] [LIBS <libraries>...] [PRIVATE_LIBS <libraries>...]
#               [TEST_LIBS <libraries>...] [EXPOSE <header names>...] [TEST_MAIN <target>]
#               [OMIT <sources>...])
#
# One static library per folder: sources are every .cpp/.h under CrossPlatform (and Linux when present);
# a large library keeps one sub-folder per subsystem, and all of them are on the library's own include
# path. Tests are every .cpp under Tests, linked into one test program with the shared test support;
# CTest gets one entry per test, named "<Short>.<Suite>.<Test>" (Short: the name without "_Kavri"/"Lib"),
# labelled with the library's name. Test programs of libraries that use Qt's GUI modules (or build on
# one that does) run in a widget application, the others in the lighter core application.
#
# DEPS         the Kavri libraries below this one (linked), or another library's <lib>Headers target
#              (its interfaces only, at any layer).
# LIBS         outside libraries the library's headers need (linked publicly).
# PRIVATE_LIBS outside libraries only its sources need.
# TEST_LIBS    outside libraries only its tests need.
# EXPOSE       file names of the headers, besides the interfaces (I<Upper>….h) and the event arguments
#              (…Args.h), that <name>Headers exposes: the small value types those need.
# TEST_MAIN    a library with the test program's main in place of the shared ones (an application whose
#              own application object the tests run in).
# OMIT         sources below the library's folder that are not part of it (a program's main), relative
#              to the folder.
#
# With KAVRI_UNITY_BUILD the sources compile in batches; a source with compile options or definitions
# of its own (set before this call) compiles alone.
#
# <name>Headers is the header-only target of the exposed headers: its include path is a folder of links
# to them alone, so a header reached through it that includes a concrete class fails to build.
# <name>HeadersCheck compiles every exposed header that way, as part of the build.
function(kavri_library name)
    cmake_parse_arguments(KL "" "TEST_MAIN" "DEPS;LIBS;PRIVATE_LIBS;TEST_LIBS;EXPOSE;OMIT" ${ARGN})
    set(root ${CMAKE_CURRENT_SOURCE_DIR})

    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/CrossPlatform/*.h ${root}/Linux/*.h)
    set(include_dirs ${root}/CrossPlatform)
    foreach(h IN LISTS headers)
        get_filename_component(d ${h} DIRECTORY)
        list(APPEND include_dirs ${d})
    endforeach()
    list(REMOVE_DUPLICATES include_dirs)

    _kavri_headers_target(${name} "${headers}" "${KL_EXPOSE}" "${KL_DEPS}" "${KL_LIBS}")

    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${root}/CrossPlatform/*.cpp ${root}/CrossPlatform/*.h ${root}/CrossPlatform/*.qrc
        ${root}/Linux/*.cpp ${root}/Linux/*.h)
    foreach(omit IN LISTS KL_OMIT)
        list(REMOVE_ITEM srcs ${root}/${omit})
    endforeach()
    if(NOT srcs)
        set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    if(KAVRI_UNITY_BUILD)
        set(batched)
        foreach(src IN LISTS srcs)
            get_source_file_property(own_options ${src} COMPILE_OPTIONS)
            get_source_file_property(own_definitions ${src} COMPILE_DEFINITIONS)
            if(src MATCHES "\\.cpp$" AND NOT own_options AND NOT own_definitions)
                list(APPEND batched ${src})
            endif()
        endforeach()
        _kavri_unity_sources(unity ${name} "${batched}" ${KAVRI_UNITY_BATCH})
        set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND srcs ${unity})
    endif()
    add_library(${name} STATIC ${srcs})
    if(KAVRI_UNITY_BUILD)
        # Included sources count as headers to GCC, which would warn about every class of theirs that
        # holds a type of an anonymous namespace.
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_include_directories(${name} PUBLIC ${include_dirs})
    target_link_libraries(${name} PUBLIC ${KL_DEPS} Qt5::Core ${KL_LIBS} PRIVATE ${KL_PRIVATE_LIBS})

    # A library that draws, or builds on one that does, gets tests with the widget application.
    set(gui OFF)
    foreach(lib IN LISTS KL_LIBS KL_PRIVATE_LIBS)
        if(lib MATCHES "^Qt5::(Gui|Widgets|Qml|Quick|Svg)$")
            set(gui ON)
        endif()
    endforeach()
    foreach(dep IN LISTS KL_DEPS)
        if(NOT dep MATCHES "Headers$" AND TARGET ${dep})
            get_target_property(dep_gui ${dep} KAVRI_GUI)
            if(dep_gui)
                set(gui ON)
            endif()
        endif()
    endforeach()
    set_target_properties(${name} PROPERTIES KAVRI_GUI ${gui})

    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${root}/Tests/*.cpp ${root}/Tests/*.h)
    if(tests)
        _kavri_unity_sources(unity ${name}Tests "${tests}" ${KAVRI_TEST_UNITY_BATCH})
        set_source_files_properties(${tests} PROPERTIES HEADER_FILE_ONLY ON)
        add_executable(${name}Tests ${tests} ${unity})
        foreach(lib IN LISTS KL_TEST_LIBS)
            if(lib MATCHES "^Qt5::(Gui|Widgets|Qml|Quick|Svg)$")
                set(gui ON)
            endif()
        endforeach()
        if(KL_TEST_MAIN)
            set(test_main ${KL_TEST_MAIN})
        elseif(gui)
            set(test_main KavriGuiTestMain)
        else()
            set(test_main KavriTestMain)
        endif()
        target_link_libraries(${name}Tests PRIVATE ${name} KavriTestSupport ${test_main} KavriResources ${KL_TEST_LIBS})
        target_include_directories(${name}Tests PRIVATE ${root}/Tests)
        kavri_test_code(${name}Tests)
        # In a unity file every test file counts as included, so GCC would warn about each fixture
        # kept in an anonymous namespace.
        target_compile_options(${name}Tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        string(REGEX REPLACE "^_Kavri(.*)Lib$" "\\1" short ${name})
        # Listing the tests runs when CTest starts, not in the build. The properties follow in a
        # script of their own: the environment is a list, which the listing's script would split.
        # A parameterised test is named by its suite's name generator alone: the printed parameter
        # would add bytes (addresses among them) that change from build to build.
        gtest_discover_tests(${name}Tests
            TEST_PREFIX "${short}."
            NO_PRETTY_VALUES
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60)
        set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}TestProperties.cmake)
        file(CONFIGURE OUTPUT ${properties} @ONLY CONTENT [=[
if(@name@Tests_TESTS)
    set_tests_properties(${@name@Tests_TESTS} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVRI_SOURCE_DIR=@PROJECT_SOURCE_DIR@"
        TIMEOUT @KAVRI_TEST_TIMEOUT@
        LABELS @name@)
endif()
]=])
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
    endif()
endfunction()

# Files that each include a batch of the test files, so that a batch parses the headers once. The
# includes are relative paths, which keeps the files alike in every clone of the tree for ccache.
function(_kavri_unity_sources out target sources batch_size)
    set(files)
    set(batch)
    set(n 0)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources left)
    foreach(src IN LISTS sources)
        file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${src})
        string(APPEND batch "#include \"${rel}\"\n")
        math(EXPR left "${left} - 1")
        math(EXPR n "${n} + 1")
        if(left EQUAL 0 OR (batch_size GREATER 0 AND n EQUAL batch_size))
            list(LENGTH files index)
            set(file ${CMAKE_BINARY_DIR}/${target}_unity_${index}.cpp)
            file(CONFIGURE OUTPUT ${file} CONTENT "${batch}")
            list(APPEND files ${file})
            set(batch)
            set(n 0)
        endif()
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# <name>Headers: a folder of links to the exposed headers, so that quoted includes between them resolve
# among the exposed ones only; plus the check that compiles them all through it.
function(_kavri_headers_target name headers expose deps libs)
    set(exposed_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}Headers)
    file(REMOVE_RECURSE ${exposed_dir})
    file(MAKE_DIRECTORY ${exposed_dir})
    set(exposed)
    foreach(h IN LISTS headers)
        get_filename_component(file ${h} NAME)
        if(file MATCHES "^I[A-Z].*\\.h$" OR file MATCHES "Args\\.h$" OR file IN_LIST expose)
            if(file IN_LIST exposed)
                message(FATAL_ERROR "${name}: two exposed headers are named ${file}")
            endif()
            list(APPEND exposed ${file})
            file(RELATIVE_PATH target ${exposed_dir} ${h})
            file(CREATE_LINK ${target} ${exposed_dir}/${file} SYMBOLIC)
        endif()
    endforeach()
    foreach(file IN LISTS expose)
        if(NOT file IN_LIST exposed)
            message(FATAL_ERROR "${name}: EXPOSE names ${file}, which is no header of the library")
        endif()
    endforeach()

    set(header_deps)
    foreach(dep IN LISTS deps)
        if(dep MATCHES "Headers$" OR NOT TARGET ${dep}Headers)
            list(APPEND header_deps ${dep})
        else()
            list(APPEND header_deps ${dep}Headers)
        endif()
    endforeach()
    add_library(${name}Headers INTERFACE)
    target_include_directories(${name}Headers INTERFACE ${exposed_dir})
    target_link_libraries(${name}Headers INTERFACE ${header_deps} Qt5::Core ${libs})

    if(exposed)
        list(SORT exposed)
        list(TRANSFORM exposed REPLACE "(.+)" "#include \"\\1\"")
        list(JOIN exposed "\n" includes)
        set(check_src ${CMAKE_CURRENT_BINARY_DIR}/${name}HeadersCheck.cpp)
        file(CONFIGURE OUTPUT ${check_src} CONTENT "${includes}\n")
        add_library(${name}HeadersCheck OBJECT ${check_src})
        target_link_libraries(${name}HeadersCheck PRIVATE ${name}Headers)
        set_target_properties(${name}HeadersCheck PROPERTIES AUTOMOC OFF)
    endif()
endfunction()

# A CTest entry that builds a probe including <exposed> and then <concrete> through <headers target>
# alone, and passes only when the build stops at <concrete> for want of it.
function(kavri_layering_probe test headers_target exposed concrete)
    set(probe ${test}Probe)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${probe}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${exposed}\"\n#include \"${concrete}\"\n")
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${probe} PRIVATE ${headers_target})
    set_target_properties(${probe} PROPERTIES AUTOMOC OFF)
    add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
    string(REPLACE "." "\\." concrete_re ${concrete})
    set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "LC_ALL=C"
        PASS_REGULAR_EXPRESSION "${concrete_re}: No such file or directory;'${concrete_re}' file not found"
        LABELS layering)
endfunction()

# kavri_xvfb_test(<entry> <test program target> <gtest filter> [SCREEN <WxHxD>] [ENVIRONMENT <var=value>...])
#
# One CTest entry that runs the tests of the filter on a virtual X server of its own (scripts/with-xvfb)
# with Qt's X11 platform; screenshots the tests keep go to <build>/window-screenshots.
function(kavri_xvfb_test entry target filter)
    cmake_parse_arguments(PARSE_ARGV 3 ARG "" "SCREEN" "ENVIRONMENT")
    if(NOT ARG_SCREEN)
        set(ARG_SCREEN 1280x1024x24)
    endif()
    find_program(KAVRI_XVFB Xvfb REQUIRED)
    set(environment QT_QPA_PLATFORM=xcb KAVRI_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        KAVRI_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/window-screenshots ${ARG_ENVIRONMENT})
    set(program $<TARGET_FILE:${target}>)
    if(KAVRI_SANITIZE)
        # Mesa unloads its GL driver at exit, and what the driver's globals hold then looks leaked to
        # LeakSanitizer, in frames of a module it can no longer name. Preloaded, the driver stays.
        find_file(KAVRI_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri
            /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
        if(KAVRI_GL_DRIVER)
            set(program env LD_PRELOAD=${KAVRI_GL_DRIVER} ${program})
        endif()
    endif()
    add_test(NAME ${entry}
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb -s ${ARG_SCREEN} ${program} --gtest_filter=${filter})
    # A window entry runs a whole suite for a minute or more; with a high cost CTest starts it first, beside
    # the short tests, rather than last, when nothing is left to run beside it.
    set_tests_properties(${entry} PROPERTIES
        ENVIRONMENT "${environment}"
        TIMEOUT ${KAVRI_WINDOW_TEST_TIMEOUT}
        COST 1000
        LABELS ${target})
endfunction()

# kavri_window_tests(<name> [ENTRY <Entry> <gtest filter>]... [ELSEWHERE <gtest filter>])
#
# Tests that drive a real window (suites named "...WindowTest") run in CTest entries of their own on a
# virtual X server; in the offscreen entries of the library they skip themselves (KAVRI_REQUIRE_WINDOW,
# TestSupport). Each ENTRY takes the window tests of its filter into "<Short>.<Entry>.UnderXvfb", so that
# long suites run side by side under ctest -j; "<Short>.WindowTests.UnderXvfb" runs the rest of them but
# those of ELSEWHERE, which run in entries of kavri_xvfb_test.
function(kavri_window_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ELSEWHERE" "ENTRY")
    string(REGEX REPLACE "^_Kavri(.*)Lib$" "\\1" short ${name})
    set(all "*WindowTest.*")
    set(taken "")
    while(ARG_ENTRY)
        list(POP_FRONT ARG_ENTRY entry filter)
        kavri_xvfb_test(${short}.${entry}.UnderXvfb ${name}Tests ${filter})
        list(APPEND taken ${filter})
    endwhile()
    list(APPEND taken ${ARG_ELSEWHERE})
    string(REPLACE ";" ":" taken "${taken}")
    if(taken)
        set(all "${all}-${taken}")
    endif()
    kavri_xvfb_test(${short}.WindowTests.UnderXvfb ${name}Tests "${all}")
endfunction()
