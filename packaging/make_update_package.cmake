# Script (cmake -P): makes an update that the program's updater accepts.
#   <OUT_DIR>/brenox-<VERSION>-<TARGET>.tar.gz          gzip tar holding the program as "brenox"
#   <OUT_DIR>/brenox-<VERSION>-<TARGET>.tar.gz.minisig  its minisign signature, trusted comment
#                                                        "file:<package name> version:<VERSION>"
#   <OUT_DIR>/latest.json                               the update feed offering it
# Inputs (-D): PROGRAM (the built program), VERSION, TARGET ("linux-x86_64"), SECRET_KEY (minisign
# secret key file), PUBLIC_KEY (the public key the program carries), BASE_URL (https address of the
# folder the package is published in), NOTES (may be empty), OUT_DIR, MINISIGN (the tool).
foreach(input IN ITEMS PROGRAM VERSION TARGET SECRET_KEY PUBLIC_KEY BASE_URL OUT_DIR MINISIGN)
  if("${${input}}" STREQUAL "")
    message(FATAL_ERROR "make_update_package: ${input} is not set")
  endif()
endforeach()
if(NOT BASE_URL MATCHES "^https://[^/]+")
  message(FATAL_ERROR "make_update_package: BASE_URL must be an https address, not \"${BASE_URL}\"")
endif()
if(NOT EXISTS "${SECRET_KEY}")
  message(FATAL_ERROR "make_update_package: no secret key at ${SECRET_KEY}")
endif()

set(name "brenox-${VERSION}-${TARGET}.tar.gz")
set(package "${OUT_DIR}/${name}")
set(signature "${package}.minisig")
set(stage "${OUT_DIR}/stage")

# The archive holds exactly one regular file, "brenox", whatever the built program is called.
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY_FILE "${PROGRAM}" "${stage}/brenox")
file(CHMOD "${stage}/brenox" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(REMOVE "${package}" "${signature}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${package}" --format=pax brenox
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
  message(FATAL_ERROR "make_update_package: cannot write ${package}")
endif()

# minisign asks for the key's password on the terminal when the key has one.
execute_process(COMMAND "${MINISIGN}" -S -s "${SECRET_KEY}" -m "${package}" -x "${signature}"
                        -t "file:${name} version:${VERSION}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make_update_package: minisign could not sign ${package}")
endif()
# An update signed with a key the program does not carry would be refused by every installation.
execute_process(COMMAND "${MINISIGN}" -V -q -p "${PUBLIC_KEY}" -m "${package}" -x "${signature}"
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "make_update_package: the signature does not verify with ${PUBLIC_KEY}: ${why}")
endif()

# The feed carries the whole .minisig file, Base64-encoded on one line.
execute_process(COMMAND base64 -w0 "${signature}" OUTPUT_VARIABLE signature_base64 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "make_update_package: cannot encode ${signature}")
endif()

string(TIMESTAMP pub_date "%Y-%m-%dT%H:%M:%SZ" UTC)
string(REGEX REPLACE "/+$" "" base "${BASE_URL}")
set(feed "{}")
string(JSON feed SET "${feed}" version "\"${VERSION}\"")
# JSON string escapes for the notes.
string(REPLACE "\\" "\\\\" notes_json "${NOTES}")
string(REPLACE "\"" "\\\"" notes_json "${notes_json}")
string(REPLACE "\n" "\\n" notes_json "${notes_json}")
string(REPLACE "\r" "\\r" notes_json "${notes_json}")
string(REPLACE "\t" "\\t" notes_json "${notes_json}")
string(JSON feed SET "${feed}" notes "\"${notes_json}\"")
string(JSON feed SET "${feed}" pub_date "\"${pub_date}\"")
string(JSON feed SET "${feed}" platforms "{}")
string(JSON feed SET "${feed}" platforms "${TARGET}" "{}")
string(JSON feed SET "${feed}" platforms "${TARGET}" url "\"${base}/${name}\"")
string(JSON feed SET "${feed}" platforms "${TARGET}" signature "\"${signature_base64}\"")
file(WRITE "${OUT_DIR}/latest.json" "${feed}\n")
message(STATUS "Update ${VERSION} for ${TARGET}: ${package}, ${signature}, ${OUT_DIR}/latest.json")
