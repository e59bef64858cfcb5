# Install step: writes the desktop entry with Exec naming the installed program by its absolute
# path, installs it, and refreshes the MIME cache of the applications folder when installing in
# place (a DESTDIR staging tree is left to the package's own triggers).
# Input: BRENOX_DESKTOP_TEMPLATE (packaged entry, Exec=brenox), BRENOX_DESKTOP_STAGED (file to write).

set(program "${CMAKE_INSTALL_PREFIX}/bin/brenox")
# One Exec argument: "%" doubled; quoted, with " ` $ \ escaped, only when it holds a reserved
# character, since simple launchers (xdg-open) take the first word as it stands.
string(REPLACE "%" "%%" exec "${program}")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  foreach(special IN ITEMS [=[\]=] [=["]=] [=[`]=] [=[$]=])
    string(REPLACE "${special}" "\\${special}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
# The key file's own escapes.
string(REPLACE [=[\]=] [=[\\]=] exec "${exec}")
string(REPLACE "\n" [=[\n]=] exec "${exec}")

file(READ "${BRENOX_DESKTOP_TEMPLATE}" entry)
string(REPLACE "\nExec=brenox " "\nExec=${exec} " entry "${entry}")
file(WRITE "${BRENOX_DESKTOP_STAGED}" "${entry}")
set(applications "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${BRENOX_DESKTOP_STAGED}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${applications}")
  endif()
endif()
