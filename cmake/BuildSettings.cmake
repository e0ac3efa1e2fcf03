# Values a distributor sets at configure time; compiled into one generated header.
set(FERRODOT_DEFAULT_ENDPOINT ""
    CACHE STRING "Built-in default parsing-service endpoint; empty: the program runs its own")
# Caches of earlier builds hold a placeholder that never answered.
if(FERRODOT_DEFAULT_ENDPOINT STREQUAL "https://parse.ferrodot.invalid/api/")
    set_property(CACHE FERRODOT_DEFAULT_ENDPOINT PROPERTY VALUE "")
endif()
set(FERRODOT_CLIENT_KEY "FdSe64Client0001"
    CACHE STRING "Client key sent to the parsing service (16 letters and digits)")
set(FERRODOT_FFMPEG_URL "https://components.ferrodot.invalid/ffmpeg"
    CACHE STRING "Download address of the ffmpeg component")
set(FERRODOT_FFMPEG_MD5 ""
    CACHE STRING "MD5 of the ffmpeg component; empty disables the start-up download")
set(FERRODOT_FFPLAY_URL "https://components.ferrodot.invalid/ffplay"
    CACHE STRING "Download address of the ffplay component")
set(FERRODOT_FFPLAY_MD5 ""
    CACHE STRING "MD5 of the ffplay component; empty disables its download for playback")
set(FERRODOT_PLAYER_PAGE "https://player.ferrodot.invalid/"
    CACHE STRING "Web player page opened for browser playback")
set(FERRODOT_SITE_URL "https://www.bilibili.com"
    CACHE STRING "Address of the video site")

if(NOT FERRODOT_CLIENT_KEY MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
    message(FATAL_ERROR "FERRODOT_CLIENT_KEY must be 16 letters and digits")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
