// The League client's root certificate, the one trust anchor of every
// connection to the League client.
#pragma once

#include <string_view>

namespace tarn::lcu {

// PEM text of the root certificate (1,518 bytes, CRLF line ends).
extern const std::string_view LEAGUE_ROOT_PEM;

}  // namespace tarn::lcu
