# The Windows build: the core, the stand-alone service and the tests without Qt, cross-built with
# MinGW-w64 (toolchain file cmake/mingw-w64-x86_64.cmake) and run under wine. Libraries come from
# FERRODOT_WINDOWS_PREFIX (scripts/windows/deps.sh), header-only ones from the host's packages.
set(FERRODOT_WINDOWS_PREFIX "${FERRODOT_WINDOWS_PREFIX}"
    CACHE PATH "Folder of the cross-built libraries (curl, OpenSSL, libmicrohttpd, libqrencode)")
if(NOT IS_DIRECTORY "${FERRODOT_WINDOWS_PREFIX}/lib")
    message(FATAL_ERROR "FERRODOT_WINDOWS_PREFIX (${FERRODOT_WINDOWS_PREFIX}) holds no lib/; "
                        "scripts/windows/deps.sh unpacks or builds the libraries")
endif()

enable_language(RC)
# Windows 10 calls; std::min/std::max not shadowed; the W (UTF-16) forms of the system calls.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE
                        _UNICODE)

list(APPEND CMAKE_PREFIX_PATH "${FERRODOT_WINDOWS_PREFIX}")
set(OPENSSL_ROOT_DIR "${FERRODOT_WINDOWS_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# Header-only libraries of the host, seen through a folder of their own: adding the host's
# /usr/include would mix glibc's headers into the Windows build.
set(FERRODOT_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${FERRODOT_HOST_HEADERS}")
foreach(header nlohmann httplib.h)
    if(NOT EXISTS "/usr/include/${header}")
        message(FATAL_ERROR "/usr/include/${header} is missing (scripts/setup.sh --packages-only)")
    endif()
    file(CREATE_LINK "/usr/include/${header}" "${FERRODOT_HOST_HEADERS}/${header}" SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${FERRODOT_HOST_HEADERS}")

# pkg-config answers from the cross prefix only, plus the header-only HTTP library of the test
# servers, with TLS on the static OpenSSL of the prefix.
set(FERRODOT_HOST_PKGCONFIG "${CMAKE_BINARY_DIR}/host-pkgconfig")
file(WRITE "${FERRODOT_HOST_PKGCONFIG}/cpp-httplib.pc"
     "Name: cpp-httplib\nDescription: header-only HTTP library\nVersion: 0.11.4\n"
     "Cflags: -isystem${FERRODOT_HOST_HEADERS} -DCPPHTTPLIB_OPENSSL_SUPPORT "
     "-DCPPHTTPLIB_ZLIB_SUPPORT\n"
     "Libs: -L${FERRODOT_WINDOWS_PREFIX}/lib -lssl -lcrypto -lcrypt32 -lws2_32\n")
set(ENV{PKG_CONFIG_LIBDIR} "${FERRODOT_WINDOWS_PREFIX}/lib/pkgconfig:${FERRODOT_HOST_PKGCONFIG}")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and test discovery run under wine, with the DLLs' folders on its search path.
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE libstdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(gcc_dll_dir "${libstdcxx_dll}" DIRECTORY)
    set(wine_path "")
    foreach(dir "${gcc_dll_dir}" /usr/x86_64-w64-mingw32/lib "${FERRODOT_WINDOWS_PREFIX}/bin"
                "${FERRODOT_WINDOWS_PREFIX}/lib")
        list(APPEND wine_path "Z:${dir}")
    endforeach()
    list(JOIN wine_path ";" FERRODOT_WINEPATH)
    set(FERRODOT_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")
endif()

# googletest from Debian's sources (libgtest-dev), built with the cross compiler.
function(ferrodot_windows_gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endfunction()

set(FERRODOT_MANIFEST_FILE "${CMAKE_CURRENT_LIST_DIR}/windows/utf8.manifest")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/utf8_manifest.rc.in
               ${CMAKE_BINARY_DIR}/generated/utf8_manifest.rc @ONLY)

# Every program of the build, wherever it is declared, carries the UTF-8 manifest.
function(ferrodot_embed_manifest dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/utf8_manifest.rc)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        ferrodot_embed_manifest("${subdir}")
    endforeach()
endfunction()
