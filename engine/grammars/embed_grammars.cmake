# Writes a C++ source that holds the grammar documents as raw string literals.
# Called at build time: cmake -DOUTPUT=file.cpp -DSOURCE_DIR=dir -DGRAMMARS="Name;file;..." -P this
# Every (name, file) pair becomes one entry of BuiltInGrammars() (engine/language_registry.h).
set(delimiter "kvgrammar")
set(entries "")
list(LENGTH GRAMMARS count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR fileIndex "${index} + 1")
  list(GET GRAMMARS ${index} name)
  list(GET GRAMMARS ${fileIndex} file)
  file(READ "${SOURCE_DIR}/${file}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND entries "    {u\"${name}\", R\"${delimiter}(${content})${delimiter}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from engine/grammars/*.xml by embed_grammars.cmake. Do not edit.
#include \"engine/language_registry.h\"

namespace kolvane {
namespace {

constexpr BuiltInGrammar kBuiltInGrammars[] = {
${entries}};

}  // namespace

std::span<const BuiltInGrammar> BuiltInGrammars() { return kBuiltInGrammars; }

}  // namespace kolvane
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
