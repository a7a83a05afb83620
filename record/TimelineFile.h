#pragma once
// The append-only SQLite file of the recorded timelines, kept beside the store
// file and never in the tree. Appends are queued and written by the file's own
// thread in batches, one transaction per batch, so whoever records never waits
// on the disk. Reads and removals open their own connection and may run from any
// thread or process while a writer appends (WAL).
#include "record/TimelineEvent.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace Record {

// One change waiting to be written: the event, and its subject's details the
// first time the subject is seen.
struct PendingEvent {
    std::string matchId;
    TimelineEvent event;
    std::optional<Subject> subject;
};

class TimelineFile {
public:
    // The timeline file that goes with a store file ("x/store.sqlite" gives
    // "x/store.timeline.sqlite").
    static std::string BesideStore(const std::string& storeFile);

    // Opens (creates) the file and starts its writer; `error` set when it cannot.
    TimelineFile(std::string file, std::string& error);
    ~TimelineFile();
    TimelineFile(const TimelineFile&) = delete;
    TimelineFile& operator=(const TimelineFile&) = delete;

    const std::string& File() const { return _file; }
    void Append(std::vector<PendingEvent> events);
    // Queued after the appends before it.
    void Remove(std::string matchId);
    // Returns once everything queued before the call is written.
    void Flush();
    // The matches that have a recording (read when the file opened, kept up to date).
    std::vector<std::string> RecordedMatches();

    struct Page {
        std::vector<TimelineEvent> events;
        std::vector<Subject> subjects;
        // The sequence to continue after, when more events of the range remain.
        std::optional<std::int64_t> next;
        bool found { false };
    };
    // Events of a match with from <= time <= to and a sequence above `after`,
    // at most `limit`, with the subjects they name. `error` set when the file
    // cannot be read.
    static Page Read(const std::string& file, const std::string& matchId, std::int64_t from, std::int64_t to, std::int64_t after,
        std::size_t limit, std::string& error);
    static std::optional<Recording> ReadAll(const std::string& file, const std::string& matchId, std::string& error);
    // Removes a match's recording; false when it had none.
    static bool RemoveNow(const std::string& file, const std::string& matchId, std::string& error);

private:
    struct Removal {
        std::string matchId;
    };
    struct FlushMark {
        std::promise<void>* done;
    };
    using Item = std::variant<std::vector<PendingEvent>, Removal, FlushMark>;
    void Run();
    void Write(std::deque<Item>& items);

    std::string _file;
    struct Writer;
    std::unique_ptr<Writer> _writer;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Item> _queue;
    std::vector<std::string> _recorded;
    bool _stopping { false };
    std::thread _thread;
};

}
