// A realtime client's messages, one per line, to a session signed in as an
// administrator on a store in memory ("{token}" in a line stands for a valid ID
// token). The session may close on any of them; whatever it sends back must be one
// JSON object each, every request it admitted must get exactly one answer, and a
// message it could not read may get one (when its request number can be read).
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"
#include "server/identity/IdTokens.h"
#include "server/realtime/ListenHub.h"
#include "server/realtime/RealtimeSession.h"

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {
class CollectingSink : public Server::FrameSink {
public:
    void SendFrame(std::shared_ptr<const std::string> frame) override
    {
        std::lock_guard lock(mutex);
        frames.push_back(*frame);
    }
    void CloseSocket() override { }
    void ResumeReading() override { }

    std::mutex mutex;
    std::vector<std::string> frames;
};

void WaitForStore(Platform::EmbeddedStore& store)
{
    // Work a request posts runs before this one ends; the writes that work posts in
    // turn are waited for by a second round.
    for (int round = 0; round < 2; ++round) {
        std::promise<void> drained;
        store.Inspect([&](const Platform::MemoryTree*, const Platform::TaskError*) { drained.set_value(); });
        if (drained.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            std::abort();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static boost::asio::io_context io;
    // A store of its own for each input: its thread ends with it, so nothing it
    // holds is left at exit.
    auto store = Platform::EmbeddedStore::Open(":memory:realtime-fuzz");
    store->WhenOpen().Wait(std::chrono::seconds(60));
    store->Set("users/admin", R"({"type":1})").Wait(std::chrono::seconds(60));
    static Server::IdTokens tokens(Server::IdTokens::Key {}, "fuzz");
    static Server::ListenHub listens;
    static const std::string token = tokens.Issue("admin", "admin@fuzz.local", Server::IdTokens::NowSeconds());
    Platform::LogCapture quiet;

    auto sink = std::make_shared<CollectingSink>();
    auto session = std::make_shared<Server::RealtimeSession>(Server::RealtimeSession::Services { store, &tokens, &listens }, sink, io.get_executor());
    session->Receive(R"({"t":"d","d":{"r":0,"a":"auth","b":{"cred":")" + token + R"("}}})");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t admitted = 1;
    // A line that is not JSON may still be answered, when its request number can be read.
    std::size_t unreadable = 0;
    while (!input.empty()) {
        auto newline = input.find('\n');
        std::string message(input.substr(0, newline));
        input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
        for (auto at = message.find("{token}"); at != std::string::npos; at = message.find("{token}"))
            message.replace(at, 7, token);
        auto parsed = nlohmann::json::parse(message, nullptr, false);
        bool request = parsed.is_object() && parsed.contains("t") && parsed["t"] == "d" && parsed.contains("d") && parsed["d"].is_object()
            && parsed["d"].contains("r") && parsed["d"]["r"].is_number_integer();
        if (!session->Receive(message))
            break;
        admitted += request ? 1 : 0;
        unreadable += request ? 0 : 1;
    }
    WaitForStore(*store);
    session->Closed();
    WaitForStore(*store);

    std::size_t answers = 0;
    std::lock_guard lock(sink->mutex);
    for (const auto& frame : sink->frames) {
        auto parsed = nlohmann::json::parse(frame, nullptr, false);
        if (!parsed.is_object())
            std::abort();
        answers += parsed["d"].contains("r") ? 1 : 0;
    }
    if (answers < admitted || answers > admitted + unreadable)
        std::abort();
    return 0;
}
