# SPDX-License-Identifier: GPL-3.0-or-later
# lupdate over every folder whose texts the window shows, with one set of options, for both
#   MODE=update: the .ts files here take the sources' texts now;
#   MODE=check:  copies in WORK_DIR do, and the check fails when a copy differs from its .ts
#                (a text new, changed or gone) or a .ts holds an unfinished or empty entry.
# cmake -DLUPDATE=/path/to/lupdate -DMODE=update|check [-DWORK_DIR=folder] -P Lupdate.cmake
cmake_minimum_required(VERSION 3.22)
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# korvane-cli and korvane-agent share meas/ and report/ but load no translation: they stay
# English. No location lines: the files change when a text does, not when code moves.
set(folders app meas report session link records export)
# Where the window's own texts are, every sentence in tr(): the window, the files it saves and
# the ports' words.
set(window_texts app export link)
set(options -I . -locations none -no-obsolete -no-ui-lines -extensions cpp,h -silent)
file(GLOB ts_files ${CMAKE_CURRENT_LIST_DIR}/*.ts)

# lupdate over `files`; the English file holds only the texts that count ("%n rows"), as
# the sources are English already.
function(run_lupdate files)
  foreach(ts IN LISTS files)
    get_filename_component(name ${ts} NAME)
    set(only "")
    if(name STREQUAL "korvane_en.ts")
      set(only -pluralonly)
    endif()
    execute_process(COMMAND ${LUPDATE} ${options} ${only} ${folders} -ts ${ts}
      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "lupdate failed on ${name}")
    endif()
  endforeach()
endfunction()

if(MODE STREQUAL "update")
  run_lupdate("${ts_files}")
  return()
endif()

if(NOT MODE STREQUAL "check" OR NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DLUPDATE=lupdate -DMODE=update|check [-DWORK_DIR=folder] "
    "-P Lupdate.cmake")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${ts_files} DESTINATION ${WORK_DIR})
file(GLOB copies ${WORK_DIR}/*.ts)
run_lupdate("${copies}")

set(faults 0)
foreach(ts IN LISTS ts_files)
  get_filename_component(name ${ts} NAME)
  file(READ ${ts} committed)
  file(READ ${WORK_DIR}/${name} made)
  if(NOT committed STREQUAL made)
    math(EXPR faults "${faults} + 1")
    execute_process(COMMAND diff -u ${ts} ${WORK_DIR}/${name})
    message(SEND_ERROR "translations/${name} is not what lupdate makes of the sources now "
      "(above: what changes): run `cmake --build build --target update_translations`, "
      "translate the new entries and commit the file")
  endif()
  # An entry is unfinished or empty where its translation line says so; the source above it
  # names it.
  file(STRINGS ${ts} lines ENCODING UTF-8)
  set(source "")
  foreach(line IN LISTS lines)
    if(line MATCHES "<source>(.*)")
      set(source "${CMAKE_MATCH_1}")
    elseif(line MATCHES "<translation type=\"unfinished\"|<translation></translation>|<translation/>")
      math(EXPR faults "${faults} + 1")
      message(SEND_ERROR "translations/${name}: no translation for \"${source}\"")
    endif()
  endforeach()
endforeach()
# A text the window shows that escapes tr() has no entry at all: the sources are read for one.
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/untranslated_texts.py ${source_dir}
    ${window_texts}
  RESULT_VARIABLE escaped)
if(escaped)
  math(EXPR faults "${faults} + 1")
  message(SEND_ERROR "texts above escape the translation system: pass them through tr() and "
    "translate them, or say why they are not shown")
endif()
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/chinese_text.py
    ${CMAKE_CURRENT_LIST_DIR}/korvane_zh_CN.ts
  RESULT_VARIABLE unchinese)
if(unchinese)
  math(EXPR faults "${faults} + 1")
  message(SEND_ERROR "translations/korvane_zh_CN.ts: the translations above do not read as "
    "Chinese")
endif()
if(faults)
  message(FATAL_ERROR "${faults} fault(s) in the translations")
endif()
