# Fails when a file of a layer includes a header
#  - by a relative path that leaves its folder ("../app/x.hpp",
#    "base/../app/x.hpp") or by an absolute one: such a path gets past the
#    include roots that keep each layer to the layers it links;
#  - by the rooted name of a layer it does not link ("app/x.hpp" in base/):
#    the include roots refuse that only where the header is compiled for its
#    own layer, and a header no file of its layer includes is not;
#  - with TOOLKIT=OFF (the layer does not link the toolkit), by the name of a
#    toolkit header (ImGui's, GLFW's, SDL's), which the include path finds
#    whatever the layer links.
#
#   cmake -D SRC=<src dir> -D FOLDER=<folder of SRC, or . for SRC's own files>
#         [-D LAYERS=<folders FOLDER may include, comma-separated>] [-D TOOLKIT=ON|OFF]
#         [-D STAMP=<file>] -P check_layer_includes.cmake
#
# Without LAYERS every folder of SRC may be included by its rooted name. Every
# offending line is printed as "<file>:<line>: error: ..."; with none, STAMP
# is touched, so the build runs the check again only when a file changes.
cmake_minimum_required(VERSION 3.25)
foreach(required SRC FOLDER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "usage: cmake -D SRC=<src dir> -D FOLDER=<layer folder> [-D LAYERS=<a,b>] [-D STAMP=<file>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

get_filename_component(src "${SRC}" ABSOLUTE)
if(FOLDER STREQUAL ".")
  # The files directly in src/ (main.cpp), not the layers below it.
  file(GLOB files "${src}/*.cpp" "${src}/*.hpp")
  set(shown_folder "src/")
else()
  file(GLOB_RECURSE files "${src}/${FOLDER}/*.cpp" "${src}/${FOLDER}/*.hpp")
  set(shown_folder "src/${FOLDER}/")
endif()
list(SORT files)

# The layer folders this one may not include.
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${src}" "${src}/*")
set(refused)
if(DEFINED LAYERS)
  string(REPLACE "," ";" allowed "${LAYERS}")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${src}/${folder}" AND NOT folder STREQUAL FOLDER AND NOT folder IN_LIST allowed)
      list(APPEND refused "${folder}")
    endif()
  endforeach()
endif()
# Matches a file that might hold a faulty include, so that only those are read line by line.
set(suspect "/|[^\">\n]*\\.\\.")
if(refused)
  list(JOIN refused "|" alternatives)
  string(APPEND suspect "|(${alternatives})/")
endif()
# The toolkit's headers: imgui.h, imgui_internal.h, imgui_impl_*.h (also in
# a folder of their own), GLFW/*, SDL.h and SDL2/*.
set(toolkit_refused OFF)
if(DEFINED TOOLKIT AND NOT TOOLKIT)
  set(toolkit_refused ON)
  string(APPEND suspect "|[^\">\n]*imgui|GLFW/|SDL")
endif()

set(faults 0)
foreach(file IN LISTS files)
  file(READ "${file}" text)
  if(NOT text MATCHES "#[ \t]*include[^\n]*[\"<](${suspect})")
    continue()
  endif()
  # One list element per line: semicolons, brackets and backslashes would
  # split or join elements, and no include path holds them.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\\" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  file(RELATIVE_PATH shown "${src}/.." "${file}")
  get_filename_component(file_dir "${file}" DIRECTORY)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*[\"<]([^\">]*)[\">]")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    set(first "")
    if(path MATCHES "^([^/]+)/")
      set(first "${CMAKE_MATCH_1}")
    endif()
    if(path MATCHES "^/" OR path MATCHES "(^|/)\\.\\.(/|$)")
      # Where it leads, as the rooted name another layer would use: a path
      # that starts with a layer's folder ("map/../app/x.hpp") runs through
      # that layer's include root, any other from the including file's folder.
      set(base "${file_dir}")
      if(first AND NOT first MATCHES "^\\.\\.?$" AND IS_DIRECTORY "${src}/${first}")
        set(base "${src}")
      endif()
      get_filename_component(target "${path}" ABSOLUTE BASE_DIR "${base}")
      file(RELATIVE_PATH rooted "${src}" "${target}")
      set(reached "")
      if(rooted MATCHES "^([^/]+)/")
        set(reached "${CMAKE_MATCH_1}")
      endif()
      if(rooted MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rooted}")
        set(advice "it leads out of src/; a layer includes only its own folder and the layers it links")
      elseif(reached IN_LIST refused)
        set(advice "it leads into src/${reached}/, a layer ${shown_folder} does not link: move what both need down to a layer both stand on (ARCHITECTURE.md)")
      else()
        set(advice "use the rooted form \"${rooted}\"")
      endif()
      message(NOTICE "${shown}:${number}: error: #include \"${path}\" leaves ${shown_folder} by a relative path; ${advice}")
      math(EXPR faults "${faults} + 1")
    elseif(first AND first IN_LIST refused)
      message(NOTICE "${shown}:${number}: error: #include \"${path}\" reaches into src/${first}/, a layer ${shown_folder} does not link: move what both need down to a layer both stand on (ARCHITECTURE.md)")
      math(EXPR faults "${faults} + 1")
    elseif(toolkit_refused AND (path MATCHES "^(GLFW|SDL2?)/" OR path MATCHES "(^|/)(imgui[^/]*|SDL[^/]*\\.h)$"))
      message(NOTICE "${shown}:${number}: error: #include \"${path}\" is a header of the toolkit (ImGui, GLFW, SDL), which ${shown_folder} does not link: hand the layer plain values instead (ARCHITECTURE.md)")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) in ${shown_folder} break the layer rule")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
