# Copies the hand-written content (scenes, language tables, scripts, sample templates) into the
# build tree's content folder, beside what the content tools generate there.
#
#   cmake -DSRC=<content> -DDST=<build>/content -P mirror_content.cmake           copy
#   cmake -DSRC=<content> -DDST=<build>/content -DCHECK=ON -P mirror_content.cmake   only check
#
# A source file that a tool also generates (listed in DST/.generated/*.files) is not copied: the
# generated one wins, and the check fails until the source copy is deleted (outputs committed
# before the content became a build product, or merged from a branch that still commits them).
# Files copied by an earlier run whose source is gone are removed.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SRC}" "${SRC}/*")
list(SORT sources)

set(generated "")
file(GLOB lists "${DST}/.generated/*.files")
foreach(list_file IN LISTS lists)
  file(STRINGS "${list_file}" lines)
  list(APPEND generated ${lines})
endforeach()

set(conflicts "")
set(copied "")
foreach(rel IN LISTS sources)
  if(rel MATCHES "(^|/)\\.")  # editor and system files
    continue()
  endif()
  list(FIND generated "${rel}" at)
  if(at GREATER -1)
    list(APPEND conflicts "${rel}")
    continue()
  endif()
  list(APPEND copied "${rel}")
  if(NOT CHECK)
    cmake_path(GET rel PARENT_PATH folder)
    file(MAKE_DIRECTORY "${DST}/${folder}")
    file(COPY_FILE "${SRC}/${rel}" "${DST}/${rel}" ONLY_IF_DIFFERENT)
  endif()
endforeach()

if(conflicts)
  list(JOIN conflicts "\n  " shown)
  set(message "content/ holds files the build generates; delete them from content/ (git rm):\n  ${shown}")
  if(CHECK)
    message(FATAL_ERROR "${message}")
  else()
    message(WARNING "${message}")
  endif()
endif()
if(CHECK)
  return()
endif()

set(record "${DST}/.generated/mirror.list")
if(EXISTS "${record}")
  file(STRINGS "${record}" before)
  foreach(rel IN LISTS before)
    list(FIND copied "${rel}" still)
    list(FIND generated "${rel}" made)
    if(still EQUAL -1 AND made EQUAL -1)
      file(REMOVE "${DST}/${rel}")
    endif()
  endforeach()
endif()
list(JOIN copied "\n" text)
file(WRITE "${record}" "${text}\n")
