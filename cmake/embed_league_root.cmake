# Turns the League client's root certificate into a C++ source file, byte for
# byte (its CRLF line ends included), so the program needs no file at run time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
"// Generated from data/league-root.pem; do not edit.
#include \"lcu/league_root.hpp\"

namespace tarn::lcu {
namespace {
constexpr char kBytes[${byte_count}] = {${bytes}};
}  // namespace

const std::string_view LEAGUE_ROOT_PEM{kBytes, ${byte_count}};
}  // namespace tarn::lcu
")
