# cmake -DIN=<text file> -DOUT=<.cpp> -DSYMBOL=<qualified name> -DNAMESPACE=<ns> -DHEADER=<include> -P EmbedText.cmake
# Writes a C++ source that defines SYMBOL as a std::string holding the file's text, split into raw
# string pieces short enough for any compiler.
file(READ ${IN} text)
string(LENGTH "${text}" length)
set(body "")
set(pos 0)
while(pos LESS length)
  string(SUBSTRING "${text}" ${pos} 4000 piece)
  string(APPEND body "    R\"embed(${piece})embed\"\n")
  math(EXPR pos "${pos} + 4000")
endwhile()
file(WRITE ${OUT}.tmp "// Generated from ${IN} at build time; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nconst std::string ${SYMBOL} =\n${body};\n\n} // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
