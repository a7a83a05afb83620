/*
 * Runs the accept loop of one listening socket: Listen prepares the acceptor, Accept arms a single
 * asynchronous accept, and OnAccept starts a connection or closes the socket, then arms the next.
 * When descriptors or memory run out, RefuseOneAndWait takes over and a timer restarts the loop.
 * Accept and timer handlers run on the acceptor's strand, and Close posts its work there, so they
 * do not overlap. Listen has to succeed before Accept is called, and the object must be owned by a
 * shared_ptr, because pending handlers hold one.
 */
#include "server/http/HttpListener.h"

#include "platform/core/Log.h"

#include <boost/asio/strand.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Server {

// The timer takes its executor from the acceptor, so _acceptor must stay declared before _backoff:
// members are built in the order of their declaration.
HttpListener::HttpListener(boost::asio::io_context& io, RequestHandler handler, SocketAcceptor* sockets, std::shared_ptr<ConnectionSlots> slots,
    std::shared_ptr<boost::asio::ssl::context> tls, std::shared_ptr<const CrossOrigin> crossOrigin)
    : _io(io)
    , _handler(std::move(handler))
    , _sockets(sockets)
    , _slots(std::move(slots))
    , _tls(std::move(tls))
    , _crossOrigin(std::move(crossOrigin))
    , _acceptor(boost::asio::make_strand(io))
    , _backoff(_acceptor.get_executor())
    , _reserve(::open("/dev/null", O_RDONLY | O_CLOEXEC))
{
}

HttpListener::~HttpListener()
{
    if (_reserve >= 0)
        ::close(_reserve);
}

std::string HttpListener::Listen(const boost::asio::ip::tcp::endpoint& endpoint)
{
    boost::beast::error_code error;
    _acceptor.open(endpoint.protocol(), error);
    if (!error)
        _acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        _acceptor.bind(endpoint, error);
    if (!error)
        _acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    // The refusal of a connection while the descriptors are out must never wait.
    if (!error)
        _acceptor.non_blocking(true, error);
    return error ? error.message() : std::string();
}

unsigned short HttpListener::Port() const
{
    boost::beast::error_code error;
    auto endpoint = _acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

void HttpListener::Accept()
{
    _acceptor.async_accept(boost::asio::make_strand(_io), [self = shared_from_this()](boost::beast::error_code error, boost::asio::ip::tcp::socket socket) {
        self->OnAccept(error, std::move(socket));
    });
}

void HttpListener::Close()
{
    boost::asio::post(_acceptor.get_executor(), [self = shared_from_this()] {
        boost::beast::error_code ignored;
        // Cancelling ends a pending wait with an error, so the timer handler does not call Accept
        // again.
        self->_backoff.cancel();
        self->_acceptor.close(ignored);
    });
}

void HttpListener::OnAccept(boost::beast::error_code error, boost::asio::ip::tcp::socket socket)
{
    // An accept may have completed just before Close ran, without an aborted error; the open check
    // ends the loop in that case too.
    if (error == boost::asio::error::operation_aborted || !_acceptor.is_open())
        return;
    if (!error) {
        boost::beast::error_code ignored;
        auto remote = socket.remote_endpoint(ignored);
        // The remote address cannot be read once the peer has gone; no slot is taken then and the
        // socket is closed.
        auto slot = ignored ? nullptr : _slots->Take(remote.address().to_string(), remote.address().is_loopback());
        if (!slot)
            socket.close(ignored);
        else if (_tls)
            std::make_shared<HttpConnection<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(_handler, _sockets, _crossOrigin, std::move(slot), std::move(socket), *_tls)->Start();
        else
            std::make_shared<HttpConnection<boost::beast::tcp_stream>>(_handler, _sockets, _crossOrigin, std::move(slot), std::move(socket))->Start();
    } else if (error == boost::asio::error::no_descriptors || error.value() == ENFILE || error == boost::asio::error::no_buffer_space
        || error == boost::asio::error::no_memory) {
        // Returning here skips the Accept below, which would fail again at once; the timer arms it
        // later.
        return RefuseOneAndWait();
    }
    Accept();
}

void HttpListener::RefuseOneAndWait()
{
    _outOfDescriptors.Note();
    if (_reserve >= 0) {
        ::close(_reserve);
        // Closing the reserve made room for this accept. The acceptor is non-blocking, so the call
        // returns a negative value at once if the waiting client has already left.
        int refused = ::accept4(_acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (refused >= 0)
            ::close(refused);
        _reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    _backoff.expires_after(std::chrono::milliseconds(100));
    _backoff.async_wait([self = shared_from_this()](boost::beast::error_code error) {
        if (!error && self->_acceptor.is_open())
            self->Accept();
    });
}

}
