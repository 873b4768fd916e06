#pragma once
#include <boost/beast/http.hpp>

#include <string>

#include "server/Api.h"
#include "server/Listener.h"
#include "server/Metrics.h"
#include "server/Net.h"
#include "server/Options.h"

namespace tessaly::server {

// The socket link for browsers, which cannot open TCP connections: a WebSocket on the HTTP port
// (GET /tessaly/socket with an upgrade). Its binary messages carry the bytes a TCP connection to
// the socket port would: the request frame (a 10-digit length header, then the body) in as many
// messages as the browser sends it, the reply frame back in one message; then the server closes
// the WebSocket, as it closes a socket connection after its reply. The socket link's deadline
// (Options::frameTimeoutMs) bounds the request and the reply alike.
class WebSocketLink {
public:
    static constexpr const char* PATH = "/tessaly/socket";
    // Whether an HTTP request asks for this link.
    static bool Wanted(const boost::beast::http::request<boost::beast::http::string_body>& request,
                       const std::string& path);
    // Takes the connection over from the HTTP session that read the upgrade request.
    static void Start(tcp::socket socket, boost::beast::http::request<boost::beast::http::string_body> request,
                      PeerLimit::Slot slot, Api& api, Metrics& metrics, const Options& options);
};

} // namespace tessaly::server
