# The packed web client. pack_assets compresses every file of the built web client (and, in test
# builds, the end-to-end test pages under "/test/") into one blob that the assembler embeds as it
# is, and writes the small tables that index it and the decoded window icon.
add_executable(pack_assets tools/pack_assets.cpp tools/asset_sources.cpp)
target_link_libraries(pack_assets PRIVATE weft_core PkgConfig::PNG Threads::Threads)

set(_assets_out ${CMAKE_CURRENT_BINARY_DIR}/generated/assets)
set(_assets_icon ${CMAKE_SOURCE_DIR}/packaging/icons/32x32.png)
set(_assets_args --icon ${_assets_icon} --out ${_assets_out})
set(_assets_inputs ${_assets_icon})

# Every file of a packed directory is an input; CONFIGURE_DEPENDS notices added and removed files.
function(brenox_pack_dir prefix dir)
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  set(_assets_args ${_assets_args} --dir "${prefix}=${dir}" PARENT_SCOPE)
  set(_assets_inputs ${_assets_inputs} ${files} PARENT_SCOPE)
endfunction()

if(IS_DIRECTORY "${BRENOX_WEB_DIR}")
  brenox_pack_dir(/ "${BRENOX_WEB_DIR}")
else()
  message(WARNING "BRENOX_WEB_DIR (${BRENOX_WEB_DIR}) does not exist: the program is built without its web client")
endif()
if(BRENOX_TEST_BUILD)
  brenox_pack_dir(/test/ "${CMAKE_SOURCE_DIR}/tests/e2e/pages")
endif()

# Ninja reruns a command when an input changes, not when one disappears: this list changes (and
# only then is rewritten) whenever a file is added or removed, so a removal repacks as well.
list(JOIN _assets_inputs "\n" _assets_input_list)
file(CONFIGURE OUTPUT ${_assets_out}/inputs.txt CONTENT "${_assets_input_list}\n" @ONLY)

set(_assets_outputs ${_assets_out}/assets.bin ${_assets_out}/assets_blob.S ${_assets_out}/assets_table.cpp)
add_custom_command(
  OUTPUT ${_assets_outputs}
  COMMAND pack_assets ${_assets_args}
  DEPENDS pack_assets ${_assets_inputs} ${_assets_out}/inputs.txt
  COMMENT "Packing the web client"
  VERBATIM)
target_sources(brenox_context PRIVATE ${_assets_out}/assets_blob.S ${_assets_out}/assets_table.cpp)
# The assembler does not report the file that .incbin reads.
set_source_files_properties(${_assets_out}/assets_blob.S PROPERTIES OBJECT_DEPENDS ${_assets_out}/assets.bin)
