#pragma once
// Where the HTTP front end hands a connection that asked to become a realtime
// WebSocket ("GET /.ws" with "Upgrade: websocket"), together with its request and
// its place in the per-address connection count.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <memory>

namespace Server {

struct ConnectionSlot;
using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

class SocketAcceptor {
public:
    virtual ~SocketAcceptor() = default;
    virtual void Adopt(boost::beast::tcp_stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) = 0;
    virtual void Adopt(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) = 0;
};

}
