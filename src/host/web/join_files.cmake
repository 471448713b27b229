# Joins files into one, in the order given: the built search.js is the shard search and then
# the page's own search script.
# cmake -DOUTPUT=out.js -DINPUTS=a.js,b.js -P join_files.cmake
string(REPLACE "," ";" inputs "${INPUTS}")
set(joined "")
foreach(input IN LISTS inputs)
  file(READ ${input} text)
  string(APPEND joined "${text}")
endforeach()
file(WRITE ${OUTPUT} "${joined}")
