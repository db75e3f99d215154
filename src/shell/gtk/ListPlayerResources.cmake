cmake_minimum_required(VERSION 3.20)
# Writes the GResource list of the embedded web player: our host page and
# Ruffle's script, its code chunks and its WebAssembly modules as npm put them
# in PACKAGE_DIR (their names carry content hashes, so they are listed here
# after the install rather than by hand). Source maps stay out.
# Usage: cmake -DPACKAGE_DIR=... -DOUTPUT=... -P ListPlayerResources.cmake
file(GLOB chunks RELATIVE "${PACKAGE_DIR}" "${PACKAGE_DIR}/*.js" "${PACKAGE_DIR}/*.wasm")
list(SORT chunks)
if(NOT "ruffle.js" IN_LIST chunks)
  message(FATAL_ERROR "ruffle.js is missing in ${PACKAGE_DIR}")
endif()
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n")
string(APPEND xml "  <gresource prefix=\"/org/quarlen/player\">\n")
string(APPEND xml "    <file compressed=\"true\">host.html</file>\n")
foreach(name ${chunks})
  string(APPEND xml "    <file compressed=\"true\">${name}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${OUTPUT}" "${xml}")
