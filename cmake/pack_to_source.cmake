# Turns the library's language pack into what the build compiles: FORMAT=cpp gives a source that holds the pack's
# text, FORMAT=rc a resource script whose HTML pages lie in files beside it, after the script PREFIX.
#     cmake -DPACK=library.pack -DOUTPUT=out -DFORMAT=cpp|rc [-DPREFIX=version.rc] -P pack_to_source.cmake

file(READ ${PACK} content)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})

if(FORMAT STREQUAL "cpp")
  file(READ ${PACK} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  file(WRITE ${OUTPUT}.new
       "// Made by the build from src/resources/library.pack.\n"
       "#include \"platform/posix/module.h\"\n\n"
       "namespace pavlet::posix {\n\n"
       "namespace {\nconst char kResources[] = {${bytes}};\n}  // namespace\n\n"
       "std::string_view BuiltInResources() {\n    return {kResources, sizeof kResources};\n}\n\n"
       "}  // namespace pavlet::posix\n")
  file(RENAME ${OUTPUT}.new ${OUTPUT})
  return()
endif()

# Resource scripts: quotes are doubled; the pack's escapes are the script's own.
set(strings "")
set(pages "")
set(rest "${content}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  string(REGEX REPLACE "\r$" "" line "${line}")
  if(line MATCHES "^(STRING|HTML) ([0-9]+) ")
    set(kind ${CMAKE_MATCH_1})
    set(id ${CMAKE_MATCH_2})
    string(LENGTH "${kind} ${id} " skip)
    string(SUBSTRING "${line}" ${skip} -1 text)
    if(kind STREQUAL "STRING")
      string(REPLACE "\"" "\"\"" text "${text}")
      string(APPEND strings "  ${id}, \"${text}\"\n")
    else()
      string(REPLACE "\\\\" "@PAVLET_BACKSLASH@" text "${text}")
      string(REPLACE "\\n" "\n" text "${text}")
      string(REPLACE "\\r" "\r" text "${text}")
      string(REPLACE "\\t" "\t" text "${text}")
      string(REPLACE "@PAVLET_BACKSLASH@" "\\" text "${text}")
      file(WRITE ${folder}/page_${id}.html "${text}")
      string(APPEND pages "${id} 23 \"page_${id}.html\"\n")
    endif()
  endif()
endwhile()

set(script "")
if(PREFIX)
  file(READ ${PREFIX} script)
endif()
string(APPEND script "\n// Made by the build from src/resources/library.pack.\n#pragma code_page(65001)\nLANGUAGE 4, 2\n\n")
if(NOT strings STREQUAL "")
  string(APPEND script "STRINGTABLE\nBEGIN\n${strings}END\n\n")
endif()
string(APPEND script "${pages}")
file(WRITE ${OUTPUT}.new "${script}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
