# Puts the page's loader into index.html, so that the magazine's listing is asked for as soon as
# the page's first bytes are read, one round trip earlier than a script file of its own.
# The loader reads a ?magazine= .zip with the page's unzip.js, which goes in before it.
# cmake -DPAGE=index.html -DSCRIPT=loader.js -DUNZIP=unzip.js -DOUTPUT=out/index.html -P inline_script.cmake
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
file(READ ${UNZIP} unzip)
string(REPLACE "<script src=\"loader.js\"></script>" "<script>\n${script}</script>" page "${page}")
string(REPLACE "<script src=\"unzip.js\"></script>" "<script>\n${unzip}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
