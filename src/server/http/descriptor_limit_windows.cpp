// Windows has no per-process limit on sockets like Linux's open-file limit
// (the C runtime's limit on its own files does not cover them): the server's
// own connection cap is the only bound.
#include <limits>

#include "server/http/descriptor_limit.hpp"

namespace tarn::server {

std::size_t raise_descriptor_limit() { return static_cast<std::size_t>(std::numeric_limits<int>::max()); }

}  // namespace tarn::server
