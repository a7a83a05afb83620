/*
 * Carries one realtime session over a series of HTTP polls. What the client sends goes from a
 * poll's fields into numbered pieces, then as decoded messages into the inbox, then to the
 * RealtimeSession; frames the other way wait in the outbox for a poll to answer. The public
 * methods that touch changing state post to the strand, so that state needs no lock, and the
 * private methods that touch it must run there. Closing takes two steps: `_closing` is set first,
 * and the Answer that finds the outbox empty sends the close command and calls End. An idle
 * timeout goes to End directly.
 */
#include "server/realtime/LongPollSession.h"

#include "server/ServerLimits.h"
#include "server/http/RequestTarget.h"
#include "server/realtime/RealtimeFrames.h"

#include <boost/asio/post.hpp>
#include <sodium.h>

#include <charconv>

namespace Server {
namespace {
constexpr const char* scriptType = "application/javascript; charset=utf-8";
// A poll is answered before the client gives up on it (25 s), and the client polls
// again at once; one that stops polling has left.
constexpr auto holdTime = std::chrono::seconds(20);
// Must stay longer than holdTime, as holding a poll does not renew the idle timer: after a poll
// held for the full 20 s, 25 s remain for the next one.
constexpr auto idleTime = std::chrono::seconds(45);
// One answer carries about this much; the rest goes in the next.
constexpr std::size_t maxAnswerBytes = 1024 * 1024;
// Pieces may come out of order, but never this far ahead of the next one due. The
// SDKs' pieces are under 2 KB (they travel in addresses), so a message as large as a
// request body may be takes about ten thousand of them.
constexpr std::int64_t maxPiecesAhead = 65536;

// Gives 32 hex digits for 16 random bytes; the extra character is for the terminating null that
// sodium_bin2hex writes.
std::string RandomHex()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

// The whole text must be one number that is not negative: "12" gives 12, while "", "12a", "-1" and
// a number too large for 64 bits give nothing.
std::optional<std::int64_t> Number(std::string_view text)
{
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The SDKs' web-safe base64, padded with ".".
std::optional<std::string> Decode(std::string encoded)
{
    for (auto& c : encoded)
        if (c == '.')
            c = '=';
    // Room for every full group and one more: 8 characters decode to at most 6 bytes and get 9,
    // and the resize below cuts that to the real length.
    std::string decoded(encoded.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium succeeds even when it stops early at a foreign character, so
    // the text counts as valid only if `end` reached its end.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(), encoded.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_URLSAFE)
            != 0
        || end != encoded.data() + encoded.size())
        return std::nullopt;
    decoded.resize(length);
    return decoded;
}
}

// Built in two steps because the RealtimeSession takes this object as a shared pointer, which does
// not exist inside the constructor. Until the second step `_session` is null, so Id() must not be
// called on an object made by the constructor alone. The end-of-transmission handler holds a weak
// pointer, since this object owns the session that keeps the handler.
std::shared_ptr<LongPollSession> LongPollSession::Create(RealtimeSession::Services services, boost::asio::any_io_executor strand, std::string callback,
    std::shared_ptr<const ConnectionSlot> slot, std::function<void(const std::string&)> forget)
{
    auto self = std::make_shared<LongPollSession>(strand, std::move(callback), std::move(slot), std::move(forget));
    self->_session = std::make_shared<RealtimeSession>(std::move(services), self, std::move(strand));
    self->_session->OnEndOfTransmission([weak = self->weak_from_this()] {
        if (auto session = weak.lock())
            session->Upgrade();
    });
    return self;
}

LongPollSession::LongPollSession(
    boost::asio::any_io_executor strand, std::string callback, std::shared_ptr<const ConnectionSlot> slot, std::function<void(const std::string&)> forget)
    : _strand(strand)
    , _callback(std::move(callback))
    , _password(RandomHex())
    , _slot(std::move(slot))
    , _forget(std::move(forget))
    , _holdTimer(strand)
    , _idleTimer(strand)
    , _throttle(strand)
{
}

// The lengths are compared first because sodium_memcmp reads the same number of bytes from both
// sides. The password never changes after construction, so this may run outside the strand.
bool LongPollSession::HasPassword(std::string_view password) const
{
    return password.size() == _password.size() && sodium_memcmp(password.data(), _password.data(), password.size()) == 0;
}

// With callback "7", Call("pRTLPCB", "1,[]") gives parent.pRTLPCB7(1,[]); and nothing is escaped
// here, so `arguments` must already be valid script.
std::string LongPollSession::Call(std::string_view function, std::string_view arguments) const
{
    return "parent." + std::string(function) + _callback + "(" + std::string(arguments) + ");";
}

void LongPollSession::Start(std::string_view host, std::shared_ptr<Exchange> exchange)
{
    auto hello = _session->Hello(host);
    boost::asio::post(_strand, [self = shared_from_this(), hello = std::move(hello), exchange = std::move(exchange)] {
        self->KeepAlive();
        // The substr takes off the array's brackets, which leaves the quoted values as an argument
        // list. The hello goes out as packet 0, which is why `_nextPacket` begins at 1.
        auto start = RealtimeFrames::Text(Platform::Json::array({ "start", self->Id(), self->_password }));
        ServerResponse response { 200, self->Call("pLPCommand", start.substr(1, start.size() - 2)) + self->Call("pRTLPCB", "0,[" + hello + "]"), scriptType };
        response.headers.push_back({ "Cache-Control", "no-store" });
        exchange->Respond(std::move(response));
    });
}

void LongPollSession::Poll(const RequestTarget& target, std::shared_ptr<Exchange> exchange)
{
    // The fields are copied, as `target` is only a reference and may be gone when the strand runs
    // this.
    boost::asio::post(_strand, [self = shared_from_this(), fields = target.query, exchange = std::move(exchange)]() mutable {
        self->OnPoll(std::move(fields), std::move(exchange));
    });
}

void LongPollSession::OfferUpgrade(std::weak_ptr<FrameSink> socket)
{
    boost::asio::post(_strand, [self = shared_from_this(), socket = std::move(socket)]() mutable {
        // The first socket keeps the offer while it lives: another one naming the same
        // session is closed, and cannot take the session from the client.
        if (self->_upgrade.lock() || self->_upgraded || self->_closing) {
            if (auto refused = socket.lock())
                refused->CloseSocket();
            return;
        }
        // This only records the offer; polls go on as before until the end-of-transmission handler
        // calls Upgrade.
        self->_upgrade = std::move(socket);
    });
}

// The poll is held before Feed runs, so frames that its messages bring about can go out in its
// answer. If its pieces are refused, Close has set `_closing` by then, and Hold answers at once
// with the close command.
void LongPollSession::OnPoll(std::vector<std::pair<std::string, std::string>> fields, std::shared_ptr<Exchange> exchange)
{
    if (_ended)
        return exchange->Respond({ 404, ServerLimits::ErrorBody("This long-polling session has ended.") });
    KeepAlive();
    if (!_closing && !_upgraded && !TakePieces(fields))
        Close();
    Hold(std::move(exchange));
    Feed();
}

// Fields with the same suffix make up one piece: seg0=12, ts0=2 and d0 carry piece 12, from a
// message of 2 pieces. False means the client broke the rules, and OnPoll then closes the session.
bool LongPollSession::TakePieces(const std::vector<std::pair<std::string, std::string>>& fields)
{
    struct Field {
        const std::string* number { nullptr };
        const std::string* count { nullptr };
        const std::string* data { nullptr };
    };
    std::map<std::string_view, Field> byIndex;
    for (const auto& [name, value] : fields) {
        auto view = std::string_view(name);
        if (view.starts_with("seg"))
            byIndex[view.substr(3)].number = &value;
        else if (view.starts_with("ts"))
            byIndex[view.substr(2)].count = &value;
        else if (view.starts_with("d") && view.size() > 1 && view != "dframe")
            byIndex[view.substr(1)].data = &value;
    }
    for (const auto& [index, field] : byIndex) {
        if (!field.number || !field.count || !field.data)
            return false;
        auto number = Number(*field.number);
        auto count = Number(*field.count);
        // With `_nextPiece` at 10, piece 65545 is still taken and 65546 is refused. The count must
        // be at least 1, or Assemble would never move on.
        if (!number || !count || *count < 1 || *count > maxPiecesAhead || *number >= _nextPiece + maxPiecesAhead)
            return false;
        // A piece sent twice (a poll the client repeated) counts once.
        if (*number < _nextPiece || _pieces.contains(*number))
            continue;
        _pieceBytes += field.data->size();
        _pieces.emplace(*number, Piece { static_cast<std::size_t>(*count), *field.data });
        // Base64 takes 4 characters for 3 bytes, so the limit for decoded bytes is scaled by 4/3,
        // with 4 more for rounding and padding.
        if (_pieceBytes > ServerLimits::MaxBodyBytes * 4 / 3 + 4)
            return false;
    }
    return Assemble();
}

// Joins messages as long as the next one is complete; one late piece can complete several. The
// count in a message's first piece decides: with `_nextPiece` at 5 and a count of 3, pieces 5, 6
// and 7 must be there, and 8 is due next. An incomplete message stays untouched and is no error.
bool LongPollSession::Assemble()
{
    for (;;) {
        auto first = _pieces.find(_nextPiece);
        if (first == _pieces.end())
            return true;
        auto count = static_cast<std::int64_t>(first->second.count);
        for (std::int64_t k = 1; k < count; ++k)
            if (!_pieces.contains(_nextPiece + k))
                return true;
        std::string encoded;
        for (std::int64_t k = 0; k < count; ++k) {
            auto piece = _pieces.find(_nextPiece + k);
            encoded += piece->second.text;
            _pieceBytes -= piece->second.text.size();
            _pieces.erase(piece);
        }
        _nextPiece += count;
        auto message = Decode(std::move(encoded));
        if (!message)
            return false;
        _inboxBytes += message->size();
        _inbox.push_back(std::move(*message));
        if (_inboxBytes > ServerLimits::MaxBodyBytes)
            return false;
    }
}

// Asks the session for its pace before each message. `_paused` keeps later polls from feeding past
// a pause; ResumeReading or the throttle timer clears it and goes on with the inbox.
void LongPollSession::Feed()
{
    using Kind = RealtimeSession::Pause::Kind;
    while (!_inbox.empty() && !_paused && !_upgraded && !_closing) {
        auto pause = _session->ReadPause();
        if (pause.kind == Kind::UntilAnswered) {
            _paused = true;
            return;
        }
        if (pause.kind == Kind::ForTime) {
            if (_session->Flooding())
                return Close();
            _paused = true;
            _throttle.expires_after(pause.time);
            _throttle.async_wait([self = shared_from_this()](boost::system::error_code error) {
                self->_paused = false;
                if (!error)
                    self->Feed();
            });
            return;
        }
        // Moved out before Receive, which may lead to Close or Upgrade, and both clear the inbox.
        auto message = std::move(_inbox.front());
        _inbox.pop_front();
        _inboxBytes -= message.size();
        if (!_session->Receive(message))
            return Close();
    }
}

void LongPollSession::ResumeReading()
{
    boost::asio::post(_strand, [self = shared_from_this()] {
        self->_paused = false;
        self->Feed();
    });
}

void LongPollSession::Hold(std::shared_ptr<Exchange> exchange)
{
    if (_held)
        Answer(std::exchange(_held, nullptr));
    if (!_outbox.empty() || _closing)
        return Answer(exchange);
    _held = std::move(exchange);
    _holdTimer.expires_after(holdTime);
    // The expiry may already be queued when a newer poll sets the timer again, and then it comes
    // without an error. Comparing the exchanges keeps it from answering the newer poll too early.
    _holdTimer.async_wait([self = shared_from_this(), held = std::weak_ptr<Exchange>(_held)](boost::system::error_code error) {
        if (!error && self->_held && self->_held == held.lock())
            self->Answer(std::exchange(self->_held, nullptr));
    });
}

void LongPollSession::Answer(const std::shared_ptr<Exchange>& exchange)
{
    std::string body;
    if (!_outbox.empty()) {
        std::string frames;
        // The first frame is taken whatever its size, or one above the limit would block the queue
        // for good. Two frames of 600 KB go out in two answers.
        while (!_outbox.empty() && (frames.empty() || frames.size() + _outbox.front().frame->size() <= maxAnswerBytes)) {
            if (!frames.empty())
                frames += ',';
            frames += *_outbox.front().frame;
            _outboxBytes -= _outbox.front().frame->size();
            _outbox.pop_front();
        }
        // An answer without frames uses no packet number, so the numbering has no gaps.
        body = Call("pRTLPCB", std::to_string(_nextPacket++) + ",[" + frames + "]");
    }
    // While frames are left, the close command waits for a later poll. If the last packet was 4,
    // `_nextPacket` is 5 and the command names 4.
    if (_closing && _outbox.empty()) {
        // The client handles every packet up to the last one, then closes.
        body += Call("pLPCommand", "\"close\"," + std::to_string(_nextPacket - 1));
        End();
    }
    ServerResponse response { 200, std::move(body), scriptType };
    response.headers.push_back({ "Cache-Control", "no-store" });
    exchange->Respond(std::move(response));
}

void LongPollSession::SendFrame(std::shared_ptr<const std::string> frame)
{
    boost::asio::post(_strand, [self = shared_from_this(), frame = std::move(frame)]() mutable {
        if (self->_ended || self->_upgraded)
            return;
        // The claim is queued beside its frame, so it is held as long as the frame waits. Without
        // a claim, or above this connection's own limit, the session closes instead of dropping
        // single frames.
        auto claim = self->_slot->ClaimOutput(frame);
        self->_outboxBytes += frame->size();
        if (!claim || self->_outboxBytes > ServerLimits::MaxQueuedBytesPerConnection)
            return self->Close();
        self->_outbox.push_back({ std::move(frame), std::move(claim) });
        // Frames that come together go out in one answer.
        if (self->_held && !std::exchange(self->_flushPosted, true))
            boost::asio::post(self->_strand, [self] {
                self->_flushPosted = false;
                if (self->_held)
                    self->Answer(std::exchange(self->_held, nullptr));
            });
    });
}

// The last frame takes no claim and passes no size check, so it cannot be refused. It goes behind
// what is already queued, and the close command follows once the outbox is empty.
void LongPollSession::EndTransmission(std::shared_ptr<const std::string> lastFrame)
{
    boost::asio::post(_strand, [self = shared_from_this(), lastFrame = std::move(lastFrame)]() mutable {
        self->_outboxBytes += lastFrame->size();
        self->_outbox.push_back({ std::move(lastFrame), nullptr });
        self->_closing = true;
        if (self->_held)
            self->Answer(std::exchange(self->_held, nullptr));
    });
}

void LongPollSession::CloseSocket()
{
    boost::asio::post(_strand, [self = shared_from_this()] { self->Close(); });
}

void LongPollSession::Close()
{
    if (_closing || _ended)
        return;
    _closing = true;
    // What waits is not sent: the client starts over from the current values.
    _inbox.clear();
    _outbox.clear();
    _outboxBytes = 0;
    // After an upgrade the session lives on at the socket, so neither of them is closed here.
    if (!_upgraded)
        _session->Closed();
    if (auto socket = _upgrade.lock(); socket && !_upgraded)
        socket->CloseSocket();
    if (_held)
        Answer(std::exchange(_held, nullptr));
}

// Without a living socket there is nothing to move to, so the session closes. `_upgraded` is set
// before the switch, so Feed stops and a later Close leaves the session alone.
void LongPollSession::Upgrade()
{
    auto socket = _upgrade.lock();
    if (!socket)
        return Close();
    _upgraded = true;
    _inbox.clear();
    _session->SwitchSink(socket, std::make_shared<const std::string>(RealtimeFrames::EndOfTransmission()));
    socket->Promoted();
}

// Setting the expiry again cancels the earlier wait, whose handler then sees an error and does
// nothing. The weak pointer keeps the timer from holding the session alive.
void LongPollSession::KeepAlive()
{
    _idleTimer.expires_after(idleTime);
    _idleTimer.async_wait([weak = weak_from_this()](boost::system::error_code error) {
        auto self = weak.lock();
        if (error || !self || self->_ended)
            return;
        // Close has already told the session, and an upgraded one belongs to the socket.
        if (!self->_upgraded && !self->_closing)
            self->_session->Closed();
        self->End();
    });
}

// Cancelling the timers lets their handlers drop the pointers they hold. `_forget` removes the
// service's reference, but the strand handler that led here still has its own.
void LongPollSession::End()
{
    if (_ended)
        return;
    _ended = true;
    _holdTimer.cancel();
    _idleTimer.cancel();
    _throttle.cancel();
    _outbox.clear();
    _pieces.clear();
    _forget(Id());
}

}
