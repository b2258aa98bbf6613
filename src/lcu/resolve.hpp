// Name resolution bounded by a deadline, and the text of a failed step, as
// the HTTPS clients (the League client's and the update feed's) report them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "common/result.hpp"
#include "lcu/url.hpp"

namespace tarn::lcu {

// "{step}: timed out" for a time limit, else "{step}: {the error's message}".
std::string step_error(std::string_view step, const boost::system::error_code& error);

// The addresses of the target's host and port (an address literal is not
// looked up). Resolution runs on a thread of its own that cannot be
// interrupted, so at the deadline its answer is abandoned rather than
// awaited: "resolve: timed out".
boost::asio::awaitable<Result<boost::asio::ip::tcp::resolver::results_type, std::string>> resolve_until(
    const UrlTarget& target, std::chrono::steady_clock::time_point deadline);

}  // namespace tarn::lcu
