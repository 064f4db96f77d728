# Helpers for the project's own targets: include folders that show only what a floor may see,
# and the warnings that every target of ours is built with.

# zelk_publish_folder(<target> <scope> <path>): <target> publishes the folder source/<path>
# under its own name, so that users write #include "<path>/File.h" without the whole source
# root (and with it every other floor) on their include path. The build links a staging
# folder to it; installed, the same path lies under include/ZelkClient.
function(zelk_publish_folder target scope path)
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${stage}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${stage}/${path})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/source/${path} ${stage}/${path} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${stage}>)
endfunction()

# zelk_publish_headers(<target> <scope> <files>...): the same for single headers, all in one
# folder, so that a target's users see its public headers and not the internal ones beside them.
function(zelk_publish_headers target scope)
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${stage})
  foreach(header IN LISTS ARGN)
    get_filename_component(name ${header} NAME)
    if(NOT EXISTS ${stage}/${name})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${stage}/${name} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${stage}>)
endfunction()

# Warnings are options of our own targets only: a project that adds this one with
# add_subdirectory keeps its own flags, and -Werror only when asked (ZELK_WARNINGS_AS_ERRORS).
# Called once at the end of the top-level list, it reaches every target defined below it,
# whoever added it, and leaves third-party sources built inside the tree (GoogleTest) alone.
function(zelk_apply_project_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(ZELK_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" NORMALIZE inside)
    set(third_party -1)
    if(ZELK_GTEST_SOURCE_DIR)
      string(FIND "${subdir}" "${ZELK_GTEST_SOURCE_DIR}" third_party)
    endif()
    if(inside AND NOT third_party EQUAL 0)
      zelk_apply_project_warnings(${subdir})
    endif()
  endforeach()
endfunction()
