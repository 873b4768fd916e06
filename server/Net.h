#pragma once
// The reactor both links run on: Boost.Asio (Boost.Beast parses HTTP on it).
// Boost 1.74 uses std::exchange in its coroutine support without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>

namespace tessaly::server {

namespace asio = boost::asio;
using ErrorCode = boost::system::error_code;
using tcp = asio::ip::tcp;

} // namespace tessaly::server
