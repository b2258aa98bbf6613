// Errors as values: every fallible operation returns a Result.
#pragma once

#include <boost/system/result.hpp>

namespace tarn {

// Holds either a T or an E. E is a component's own error type; it must not be
// convertible from T (and the reverse), so `return value;` and
// `return error;` each pick their side unambiguously.
template <class T, class E>
using Result = boost::system::result<T, E>;

}  // namespace tarn
