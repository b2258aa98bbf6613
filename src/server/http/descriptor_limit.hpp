// The process's limit on open files, which bounds how many connections the
// server can hold.
#pragma once

#include <cstddef>

namespace tarn::server {

// Raises the soft limit to the hard one where the system has such limits;
// the limit in force afterwards.
std::size_t raise_descriptor_limit();

}  // namespace tarn::server
