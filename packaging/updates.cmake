# The update that the program's updater installs: `cmake --build <dir> --target update_package`
# writes into <dir>/updates/ the package (gzip tar holding "brenox"), its minisign signature and the
# update feed "latest.json", ready to publish. Build it from a release build.
#   BRENOX_SIGNING_KEY    minisign secret key matching BRENOX_UPDATER_PUBKEY_FILE; kept outside the
#                         repository (no default). minisign asks for its password on the terminal.
#   BRENOX_UPDATE_URL     https address of the folder the package is published in
#   BRENOX_UPDATE_NOTES   the feed's release notes
set(BRENOX_SIGNING_KEY "" CACHE FILEPATH "minisign secret key that signs update packages (outside the repository)")
set(BRENOX_UPDATE_URL "https://${BRENOX_APP_HOST}/api/desktop-updates/files" CACHE STRING
    "https address of the folder that update packages are published in")
set(BRENOX_UPDATE_NOTES "" CACHE STRING "Release notes of the update feed")

find_program(MINISIGN_TOOL minisign)
set(_update_dir "${CMAKE_BINARY_DIR}/updates")

if(BRENOX_SIGNING_KEY STREQUAL "" OR NOT MINISIGN_TOOL)
  add_custom_target(update_package
    COMMAND ${CMAKE_COMMAND} -E echo
            "update_package needs BRENOX_SIGNING_KEY (a minisign secret key file) and the minisign tool"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
else()
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${BRENOX_SIGNING_KEY}" NORMALIZE _key_in_sources)
  if(_key_in_sources)
    message(FATAL_ERROR "BRENOX_SIGNING_KEY must not lie inside the source tree: ${BRENOX_SIGNING_KEY}")
  endif()
  add_custom_target(update_package
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:brenox>
            -DVERSION=${PROJECT_VERSION}
            -DTARGET=linux-${CMAKE_SYSTEM_PROCESSOR}
            -DSECRET_KEY=${BRENOX_SIGNING_KEY}
            -DPUBLIC_KEY=${BRENOX_UPDATER_PUBKEY_FILE}
            -DBASE_URL=${BRENOX_UPDATE_URL}
            "-DNOTES=${BRENOX_UPDATE_NOTES}"
            -DOUT_DIR=${_update_dir}
            -DMINISIGN=${MINISIGN_TOOL}
            -P ${CMAKE_CURRENT_LIST_DIR}/make_update_package.cmake
    DEPENDS brenox
    USES_TERMINAL
    VERBATIM
    COMMENT "Packaging, signing and describing update ${PROJECT_VERSION}")
endif()
