#pragma once
// The reactor both links run on: Boost.Asio (Boost.Beast parses HTTP on it).
// Boost 1.74 uses std::exchange in its coroutine support without including <utility> itself.
#include <string>
#include <utility>

#include <boost/asio.hpp>

namespace tessaly::server {

namespace asio = boost::asio;
using ErrorCode = boost::system::error_code;
using tcp = asio::ip::tcp;

// How log lines name a connection's peer: the link, then address:port ("socket 127.0.0.1:5000").
inline std::string PeerName(const tcp::socket& socket, const char* link) {
    ErrorCode ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return std::string(link) + " ?";
    return std::string(link) + " " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

} // namespace tessaly::server
