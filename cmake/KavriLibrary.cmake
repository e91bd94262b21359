# kavri_library(<name> [DEPS <targets>...] [QT <Qt5 targets>...])
#
# One static library per folder: sources are every .cpp/.h in CrossPlatform (and Linux when present),
# tests every .cpp in Tests, linked into one test executable with the shared test support.
# <name>Headers is the header-only target any layer may include for the interfaces.
function(kavri_library name)
    cmake_parse_arguments(KL "" "" "DEPS;LIBS" ${ARGN})
    set(root ${CMAKE_CURRENT_SOURCE_DIR})

    # A large library keeps one sub-folder per subsystem; every folder holding headers is on the path.
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/CrossPlatform/*.h ${root}/Linux/*.h)
    set(include_dirs ${root}/CrossPlatform)
    foreach(h IN LISTS headers)
        get_filename_component(d ${h} DIRECTORY)
        list(APPEND include_dirs ${d})
    endforeach()
    list(REMOVE_DUPLICATES include_dirs)
    add_library(${name}Headers INTERFACE)
    target_include_directories(${name}Headers INTERFACE ${include_dirs})

    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${root}/CrossPlatform/*.cpp ${root}/CrossPlatform/*.h ${root}/CrossPlatform/*.qrc
        ${root}/Linux/*.cpp ${root}/Linux/*.h)
    if(NOT srcs)
        set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${name}Headers ${KL_DEPS} ${KL_LIBS}
        Qt5::Core Qt5::Xml)
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/kavri_pch.h)

    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${root}/Tests/*.cpp ${root}/Tests/*.h)
    if(tests)
        add_executable(${name}Tests ${tests})
        target_link_libraries(${name}Tests PRIVATE ${name} KavriTestSupport KavriResources)
        target_include_directories(${name}Tests PRIVATE ${root}/Tests)
        target_compile_definitions(${name}Tests PRIVATE
            KAVRI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            KAVRI_TESTS_DIR="${root}/Tests")
        target_precompile_headers(${name}Tests REUSE_FROM KavriTestSupport)
        add_test(NAME ${name} COMMAND ${name}Tests)
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVRI_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            TIMEOUT 900)
    endif()
endfunction()
