# Puts the page's scripts into index.html, so that the magazine's listing is asked for as soon as
# the page's first bytes are read, one round trip earlier than script files of their own. Each
# <script src="NAME"></script> of the page becomes the script NAME itself, in the page's order
# (the loader reads a ?magazine= .zip with unzip.js, which goes in before it).
# cmake -DPAGE=index.html -DWEB=web -DSCRIPTS=unzip.js,loader.js -DOUTPUT=out/index.html -P inline_script.cmake
file(READ ${PAGE} page)
string(REPLACE "," ";" names "${SCRIPTS}")
foreach(name IN LISTS names)
  file(READ ${WEB}/${name} script)
  string(FIND "${page}" "<script src=\"${name}\"></script>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} does not load ${name}")
  endif()
  string(REPLACE "<script src=\"${name}\"></script>" "<script>\n${script}</script>" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
