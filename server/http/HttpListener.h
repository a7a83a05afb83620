#pragma once
// Accepts connections on one address and hands each to an HttpConnection, over
// TLS when a context is given; a connection from an address that has all its slots
// in use is closed at once. Runs on the server's I/O threads.
//
// When the process has no descriptor left, accepting would fail at once for as
// long as the table is full: instead the listener gives up a descriptor it keeps in
// reserve to accept the next connection and close it (so its client is told rather
// than left waiting), and tries again a little later.
#include "server/RepeatedWarning.h"
#include "server/http/ConnectionSlots.h"
#include "server/http/HttpConnection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace Server {

class HttpListener : public std::enable_shared_from_this<HttpListener> {
public:
    HttpListener(boost::asio::io_context& io, RequestHandler handler, SocketAcceptor* sockets, std::shared_ptr<ConnectionSlots> slots,
        std::shared_ptr<boost::asio::ssl::context> tls, std::shared_ptr<const CrossOrigin> crossOrigin);
    ~HttpListener();

    // Empty on success, else why the address cannot be listened on.
    std::string Listen(const boost::asio::ip::tcp::endpoint& endpoint);
    unsigned short Port() const;
    void Accept();
    void Close();

private:
    void OnAccept(boost::beast::error_code error, boost::asio::ip::tcp::socket socket);
    void RefuseOneAndWait();

    boost::asio::io_context& _io;
    RequestHandler _handler;
    SocketAcceptor* _sockets;
    std::shared_ptr<ConnectionSlots> _slots;
    std::shared_ptr<boost::asio::ssl::context> _tls;
    std::shared_ptr<const CrossOrigin> _crossOrigin;
    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _backoff;
    int _reserve { -1 };
    RepeatedWarning _outOfDescriptors { "A connection was refused: the server has no file descriptors left." };
};

}
