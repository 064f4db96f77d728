# Run by the install, after the headers are in place: each installed header's includes of ours
# are made relative to the including file, so that the headers find each other with nothing of
# ours on a host's include path but the prefix's include/.
#
# In the source tree a header includes another of ours by a name on the build's include path
# ("kelvo/Any.h", "Platform/Win32/Win32.h", "ITrackingServer.h"), which in the installed tree is
# the header's path under include/ZelkClient. A quoted include that already names a file from
# the including file's own folder stays as it is; one that names a file under include/ZelkClient
# becomes the path to it from the including file's folder ("../Platform/Win32/Export.h"); any
# other (a header of another platform, not installed here) stays as it is.
# ZELK_HEADERS_ROOT: the installed include/ZelkClient.
file(GLOB_RECURSE zelk_installed_headers "${ZELK_HEADERS_ROOT}/*.h")
foreach(zelk_header IN LISTS zelk_installed_headers)
  get_filename_component(zelk_here "${zelk_header}" DIRECTORY)
  file(READ "${zelk_header}" zelk_text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" zelk_includes "${zelk_text}")
  list(REMOVE_DUPLICATES zelk_includes)
  set(zelk_rewritten "${zelk_text}")
  foreach(zelk_include IN LISTS zelk_includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\"$" "\\1" zelk_name "${zelk_include}")
    if(NOT EXISTS "${zelk_here}/${zelk_name}" AND EXISTS "${ZELK_HEADERS_ROOT}/${zelk_name}")
      file(RELATIVE_PATH zelk_relative "${zelk_here}" "${ZELK_HEADERS_ROOT}/${zelk_name}")
      string(REPLACE "\"${zelk_name}\"" "\"${zelk_relative}\"" zelk_new "${zelk_include}")
      string(REPLACE "${zelk_include}" "${zelk_new}" zelk_rewritten "${zelk_rewritten}")
    endif()
  endforeach()
  if(NOT zelk_rewritten STREQUAL zelk_text)
    file(WRITE "${zelk_header}" "${zelk_rewritten}")
  endif()
endforeach()
