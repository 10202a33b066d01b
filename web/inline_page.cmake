# Writes the page: stagra.html with its style and scripts, the module among them, put in place
# of the markers that name them. A script holding "</script" would end its element early, so one
# that does fails the build.
#   cmake -DSOURCE=web/ -DMODULE=stagra_module.js -DOUTPUT=stagra.html -P inline_page.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE}/stagra.html page)
foreach(part module stagra_api sweep_plot page)
  if(part STREQUAL "module")
    file(READ ${MODULE} text)
  else()
    file(READ ${SOURCE}/${part}.js text)
  endif()
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "the script ${part} holds '</script' and cannot be inlined")
  endif()
  string(FIND "${page}" "<!-- script:${part} -->" marker)
  if(marker EQUAL -1)
    message(FATAL_ERROR "stagra.html has no marker for the script ${part}")
  endif()
  string(REPLACE "<!-- script:${part} -->" "<script>\n${text}</script>" page "${page}")
endforeach()
file(READ ${SOURCE}/page.css style)
string(REPLACE "<!-- style -->" "<style>\n${style}</style>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
