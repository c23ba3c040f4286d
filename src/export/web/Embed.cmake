# Writes the page's files into a C++ header as raw string literals, so that
# the export carries them without a resource system.
file(WRITE ${OUT} "// Made by Embed.cmake from src/export/web.\n#pragma once\n#include <utility>\n")
file(APPEND ${OUT} "inline constexpr std::pair<const char*, const char*> WebPageFiles[] = {\n")
foreach(name index.html page.js page.css)
  file(READ ${DIR}/${name} text)
  file(APPEND ${OUT} "{\"${name}\", R\"chronoluxweb(${text})chronoluxweb\"},\n")
endforeach()
file(APPEND ${OUT} "};\n")
