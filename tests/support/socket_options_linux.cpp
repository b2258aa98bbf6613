// Walks /proc/self/fd for the process's TCP sockets.
#include "support/socket_options.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarn::testing {
namespace {

struct TcpSocket {
  std::uint16_t local_port = 0;
  std::uint16_t peer_port = 0;
  bool no_delay = false;
};

// The port sits in a different struct for each address family and is in network byte order, hence
// ntohs. Other families give 0.
std::uint16_t port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return 0;
}

// Gives none for whatever is not a connected TCP socket: files and pipes fail the first
// getsockopt, and listening sockets fail getpeername because they have no peer.
std::optional<TcpSocket> connected_tcp_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return std::nullopt;
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_length = sizeof local;
  socklen_t peer_length = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return std::nullopt;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return std::nullopt;
  // Unix domain stream sockets pass the checks above, so the family has to rule them out.
  if (local.ss_family != AF_INET && local.ss_family != AF_INET6) return std::nullopt;
  int no_delay = 0;
  // getsockopt writes the size it used into length, so it is set again for the second call.
  length = sizeof no_delay;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, &length) != 0) return std::nullopt;
  return TcpSocket{port_of(local), port_of(peer), no_delay != 0};
}

template <class Visit>
void for_each_tcp_socket(Visit visit) {
  std::error_code error;
  // If the directory cannot be opened, the range is empty and callers find no sockets. Entry names
  // are descriptor numbers.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    if (auto socket = connected_tcp_socket(std::atoi(name.c_str()))) visit(*socket);
  }
}

}  // namespace

std::vector<bool> no_delay_towards(std::uint16_t peer_port) {
  std::vector<bool> found;
  // Matching the peer's port leaves out the server's accepted sockets, which have that port as
  // their local one.
  for_each_tcp_socket([&](const TcpSocket& socket) {
    if (socket.peer_port == peer_port) found.push_back(socket.no_delay);
  });
  return found;
}

std::optional<bool> no_delay_of(std::uint16_t local_port, std::uint16_t peer_port) {
  std::optional<bool> found;
  // The two ends of a connection have the same ports swapped: with a server on 8443 and a client
  // on 50000, (8443, 50000) finds the server's end and (50000, 8443) the client's.
  for_each_tcp_socket([&](const TcpSocket& socket) {
    if (socket.local_port == local_port && socket.peer_port == peer_port) found = socket.no_delay;
  });
  return found;
}

}  // namespace tarn::testing
