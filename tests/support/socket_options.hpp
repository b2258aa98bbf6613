// What tests see of this process's own TCP sockets, found by their ports:
// the server under test and the clients under test run in the test process.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarn::testing {

// Whether TCP_NODELAY is set on each connected TCP socket of this process
// whose peer's port is `peer_port` (a client's connections to a server).
std::vector<bool> no_delay_towards(std::uint16_t peer_port);

// Whether TCP_NODELAY is set on the socket of this process bound to
// `local_port` and connected to `peer_port`; none when there is no such socket.
std::optional<bool> no_delay_of(std::uint16_t local_port, std::uint16_t peer_port);

}  // namespace tarn::testing
