# Puts the page's loader into index.html, so that the magazine's listing is asked for as soon as
# the page's first bytes are read, one round trip earlier than a script file of its own.
# cmake -DPAGE=index.html -DSCRIPT=loader.js -DOUTPUT=out/index.html -P inline_script.cmake
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
string(REPLACE "<script src=\"loader.js\"></script>" "<script>\n${script}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
