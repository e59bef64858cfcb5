# The program's grants, resolved when the program is built: context/capability.json.in configured
# with the build's application host and product domain, resolved over the catalogues by
# resolve_grants into C++ data (resolved_grants.cpp) that brenox_context compiles. The program
# carries the resolved command set only, never the capability's text.
foreach(_setting BRENOX_APP_HOST BRENOX_PRODUCT_DOMAIN)
  if(NOT ${_setting} MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "${_setting} must be a plain host name, got \"${${_setting}}\"")
  endif()
endforeach()

set(BRENOX_CAPABILITY_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/capability.json)
configure_file(${CMAKE_CURRENT_LIST_DIR}/capability.json.in ${BRENOX_CAPABILITY_FILE} @ONLY)

add_library(brenox_capability STATIC tools/capability_file.cpp)
target_compile_definitions(brenox_capability PRIVATE BRENOX_CAPABILITY_FILE="${BRENOX_CAPABILITY_FILE}")
target_link_libraries(brenox_capability PUBLIC brenox_catalogues)

add_executable(resolve_grants tools/resolve_grants.cpp)
target_link_libraries(resolve_grants PRIVATE brenox_capability)

set(_resolved_grants ${CMAKE_CURRENT_BINARY_DIR}/generated/resolved_grants.cpp)
add_custom_command(
  OUTPUT ${_resolved_grants}
  COMMAND resolve_grants ${BRENOX_CAPABILITY_FILE} ${_resolved_grants}
  DEPENDS resolve_grants ${BRENOX_CAPABILITY_FILE}
  COMMENT "Resolving the program's capability"
  VERBATIM)
target_sources(brenox_context PRIVATE ${_resolved_grants})
