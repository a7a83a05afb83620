/*
 * Keeps match recordings in SQLite: one background thread does the queued writing, and the static
 * functions work on connections of their own. Append, Remove and Flush put items into a shared
 * queue under the mutex; Run swaps the queue out and Write applies it in order inside one
 * transaction. Writer caches the number, start and subject numbers of the recordings in use, and
 * belongs to the writer thread once that runs. Read turns the stored relative times and subject
 * numbers back into absolute times and keys.
 */
#include "record/TimelineFile.h"

#include "platform/backend/embedded/SqliteConnection.h"
#include "platform/core/Log.h"

#include <filesystem>
#include <map>
#include <unordered_map>

namespace Record {
namespace {
// A batch waits this long for more changes, so that a busy field writes a few
// transactions a second rather than one per change.
constexpr auto batchWait = std::chrono::milliseconds(200);

// Events keep their time relative to the recording's start and their subject as
// a small number, which keeps a position change near 40 bytes on disk.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS recordings(number INTEGER PRIMARY KEY, match TEXT NOT NULL UNIQUE, start INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS subjects(recording INTEGER NOT NULL, number INTEGER NOT NULL, kind INTEGER NOT NULL, key TEXT NOT NULL,
    name TEXT NOT NULL, latitude INTEGER NOT NULL, longitude INTEGER NOT NULL, radius REAL NOT NULL, PRIMARY KEY(recording, number));
CREATE TABLE IF NOT EXISTS events(recording INTEGER NOT NULL, t INTEGER NOT NULL, kind INTEGER NOT NULL, subject INTEGER, a INTEGER, b INTEGER, text TEXT);
CREATE INDEX IF NOT EXISTS events_by_time ON events(recording, t);
)";

// Returns null with `error` set on failure. The schema uses IF NOT EXISTS, so running it on each
// open suits new and existing files alike.
std::unique_ptr<Platform::SqliteConnection> OpenFile(const std::string& file, std::string& error)
{
    auto connection = Platform::SqliteConnection::Open(file, error);
    if (!connection)
        return nullptr;
    std::string mode;
    if (!connection->Execute("PRAGMA busy_timeout = 5000") || !connection->QueryText("PRAGMA journal_mode = WAL", mode)
        || !connection->Execute("PRAGMA synchronous = NORMAL") || !connection->Execute(schema)) {
        error = "the timeline file " + file + " cannot be used: " + connection->LastError();
        return nullptr;
    }
    return connection;
}

// Empty when the match has no recording or the query cannot be prepared. `start` is written only
// on success; Write relies on this to keep its provisional start for a new recording.
std::optional<std::int64_t> RecordingOf(Platform::SqliteConnection& connection, const std::string& matchId, std::int64_t* start = nullptr)
{
    auto query = connection.Prepare("SELECT number, start FROM recordings WHERE match = ?");
    if (!query || !query->Bind(1, matchId).Step())
        return std::nullopt;
    if (start)
        *start = query->ColumnInteger(1);
    return query->ColumnInteger(0);
}

// Fills `keys` with number to key and returns the subjects in number order. Write numbers them
// from 0 without gaps, so a subject's index in the result equals its number, which Read depends
// on.
std::vector<Subject> SubjectsOf(Platform::SqliteConnection& connection, std::int64_t recording, std::map<std::int64_t, std::string>& keys)
{
    std::vector<Subject> subjects;
    auto query = connection.Prepare("SELECT number, kind, key, name, latitude, longitude, radius FROM subjects WHERE recording = ? ORDER BY number");
    if (!query)
        return subjects;
    query->Bind(1, recording);
    while (query->Step()) {
        Subject subject { static_cast<SubjectKind>(query->ColumnInteger(1)), query->ColumnText(2), query->ColumnText(3), query->ColumnInteger(4),
            query->ColumnInteger(5), query->ColumnDouble(6) };
        keys[query->ColumnInteger(0)] = subject.key;
        subjects.push_back(std::move(subject));
    }
    return subjects;
}
}

// Read casts the stored number straight to EventKind, so a value outside the enum falls through
// the switch and is named "unknown".
const char* EventKindName(EventKind kind)
{
    switch (kind) {
    case EventKind::Status:
        return "status";
    case EventKind::Position:
        return "position";
    case EventKind::State:
        return "state";
    case EventKind::Team:
        return "team";
    case EventKind::Capture:
        return "capture";
    case EventKind::Lives:
        return "lives";
    case EventKind::Chat:
        return "chat";
    case EventKind::Left:
        return "left";
    }
    return "unknown";
}

// Only the last extension is dropped: "x/a.b.sqlite" gives "x/a.b.timeline.sqlite". A name without
// a directory gives one without a directory.
std::string TimelineFile::BesideStore(const std::string& storeFile)
{
    std::filesystem::path path(storeFile);
    return (path.parent_path() / (path.stem().string() + ".timeline.sqlite")).string();
}

struct TimelineFile::Writer {
    std::unique_ptr<Platform::SqliteConnection> connection;
    // A recording's row held in memory, so that further events of the match need no lookup.
    // `subjects` maps a key to its number, and its size is the next free number.
    struct Open {
        std::int64_t number;
        std::int64_t start;
        std::unordered_map<std::string, std::int64_t> subjects;
    };
    // By match id. An entry is made at the first event of a match and must go whenever its rows
    // may have gone: after a removal and after a failed commit.
    std::unordered_map<std::string, Open> recordings;
};

// When the file cannot be opened no thread is started, which Flush and the destructor detect with
// joinable().
TimelineFile::TimelineFile(std::string file, std::string& error)
    : _file(std::move(file))
    , _writer(std::make_unique<Writer>())
{
    _writer->connection = OpenFile(_file, error);
    if (!_writer->connection)
        return;
    auto query = _writer->connection->Prepare("SELECT match FROM recordings");
    while (query && query->Step())
        _recorded.push_back(query->ColumnText(0));
    // Started last: until here `_recorded` and the connection could be used without the mutex,
    // because no other thread knew of them.
    _thread = std::thread([this] { Run(); });
}

// Run leaves only when the queue is empty, so joining also waits for everything still queued to be
// processed.
TimelineFile::~TimelineFile()
{
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that the writer cannot miss it between testing its wait condition
        // and going to sleep.
        _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable())
        _thread.join();
}

// The matches count as recorded as soon as they are queued, before anything reaches the disk. The
// vector stays one queue item, so its events keep their order and share a transaction.
void TimelineFile::Append(std::vector<PendingEvent> events)
{
    if (events.empty())
        return;
    {
        std::lock_guard lock(_mutex);
        for (auto& pending : events)
            if (std::find(_recorded.begin(), _recorded.end(), pending.matchId) == _recorded.end())
                _recorded.push_back(pending.matchId);
        _queue.emplace_back(std::move(events));
    }
    _wake.notify_one();
}

void TimelineFile::Remove(std::string matchId)
{
    {
        std::lock_guard lock(_mutex);
        // Must precede the next line, which moves the id away. A later Append of the same match
        // lists it again.
        std::erase(_recorded, matchId);
        _queue.emplace_back(Removal { std::move(matchId) });
    }
    _wake.notify_one();
}

// The queue holds only a pointer to this local promise; it stays valid because the call blocks
// until Write fulfils it. Without a writer thread nobody would, so the call returns at once.
void TimelineFile::Flush()
{
    if (!_thread.joinable())
        return;
    std::promise<void> done;
    {
        std::lock_guard lock(_mutex);
        _queue.emplace_back(FlushMark { &done });
    }
    _wake.notify_one();
    done.get_future().wait();
}

std::vector<std::string> TimelineFile::RecordedMatches()
{
    std::lock_guard lock(_mutex);
    return _recorded;
}

// Holds the mutex except while waiting and while Write runs, so callers can queue more during a
// disk write.
void TimelineFile::Run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_queue.empty() && _stopping)
            return;
        bool flushing = std::any_of(_queue.begin(), _queue.end(), [](const Item& item) { return std::holds_alternative<FlushMark>(item); });
        // A flush or a stop skips the batching wait. The predicate looks at `_stopping` alone, so
        // new appends do not cut the wait short, and a Flush arriving during it is served when the
        // wait ends.
        if (!_stopping && !flushing)
            _wake.wait_for(lock, batchWait, [this] { return _stopping; });
        std::deque<Item> items;
        items.swap(_queue);
        lock.unlock();
        Write(items);
        lock.lock();
    }
}

// Queue order matters: a removal deletes what was appended before it, and an append after it
// begins a new recording.
void TimelineFile::Write(std::deque<Item>& items)
{
    auto& connection = *_writer->connection;
    connection.Execute("BEGIN");
    std::vector<std::promise<void>*> flushed;
    for (auto& item : items) {
        if (auto* removal = std::get_if<Removal>(&item)) {
            // Looked up in the file rather than the cache, since the recording may come from an
            // earlier run and have had no event in this one.
            if (auto number = RecordingOf(connection, removal->matchId)) {
                connection.Prepare("DELETE FROM events WHERE recording = ?")->Bind(1, *number).Run();
                connection.Prepare("DELETE FROM subjects WHERE recording = ?")->Bind(1, *number).Run();
                connection.Prepare("DELETE FROM recordings WHERE number = ?")->Bind(1, *number).Run();
            }
            // Otherwise the next event of this match would be stored under the deleted number.
            _writer->recordings.erase(removal->matchId);
            continue;
        }
        if (auto* mark = std::get_if<FlushMark>(&item)) {
            // Only collected here; the waiting callers are released once the transaction has
            // ended.
            flushed.push_back(mark->done);
            continue;
        }
        for (auto& pending : std::get<std::vector<PendingEvent>>(item)) {
            auto found = _writer->recordings.find(pending.matchId);
            if (found == _writer->recordings.end()) {
                // The event's time is a provisional start. RecordingOf replaces it when the file
                // already has the match: with a stored start of 1000, an event at 5000 gets t =
                // 4000, not 0.
                Writer::Open open { 0, pending.event.time, {} };
                if (auto number = RecordingOf(connection, pending.matchId, &open.start)) {
                    open.number = *number;
                    std::map<std::int64_t, std::string> keys;
                    // Reloading the numbers lets known subjects keep theirs: with 0 to 2 in the
                    // file, the next new subject becomes 3.
                    SubjectsOf(connection, open.number, keys);
                    for (auto& [subjectNumber, key] : keys)
                        open.subjects[key] = subjectNumber;
                } else {
                    connection.Prepare("INSERT INTO recordings(match, start) VALUES(?, ?)")->Bind(1, pending.matchId).Bind(2, open.start).Run();
                    // SQLite assigned the number on insertion, so it is read back.
                    open.number = *RecordingOf(connection, pending.matchId);
                }
                found = _writer->recordings.emplace(pending.matchId, std::move(open)).first;
            }
            auto& open = found->second;
            auto& event = pending.event;
            std::optional<std::int64_t> subject;
            if (!event.subject.empty()) {
                auto known = open.subjects.find(event.subject);
                if (known == open.subjects.end()) {
                    // Taken before the insertion below, so the first subject gets 0 and the second
                    // 1.
                    auto number = static_cast<std::int64_t>(open.subjects.size());
                    // Without details the subject is stored as a member with no name and zero
                    // coordinates. The row's key comes from the event, so the same lookup succeeds
                    // after a reload.
                    Subject details = pending.subject.value_or(Subject { SubjectKind::Member, event.subject, {}, 0, 0, 0 });
                    connection.Prepare("INSERT INTO subjects VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
                        ->Bind(1, open.number)
                        .Bind(2, number)
                        .Bind(3, static_cast<std::int64_t>(details.kind))
                        .Bind(4, event.subject)
                        .Bind(5, details.name)
                        .Bind(6, details.latitude)
                        .Bind(7, details.longitude)
                        .Bind(8, details.radius)
                        .Run();
                    known = open.subjects.emplace(event.subject, number).first;
                }
                subject = known->second;
            }
            auto insert = connection.Prepare("INSERT INTO events VALUES(?, ?, ?, ?, ?, ?, ?)");
            insert->Bind(1, open.number).Bind(2, event.time - open.start).Bind(3, static_cast<std::int64_t>(event.kind));
            // NULL marks an event without a subject, because 0 is a valid subject number.
            subject ? insert->Bind(4, *subject) : insert->BindNull(4);
            insert->Bind(5, event.a).Bind(6, event.b);
            event.text.empty() ? insert->BindNull(7) : insert->Bind(7, event.text);
            insert->Run();
        }
    }
    if (!connection.Execute("COMMIT")) {
        Platform::Log::Error("The timeline file " + _file + " could not be written: " + connection.LastError());
        connection.Execute("ROLLBACK");
        // The cache may hold numbers of rows that were rolled back; the next event of each match
        // reads them from the file again.
        _writer->recordings.clear();
    }
    // Done after a rollback too, or Flush would wait forever.
    for (auto* done : flushed)
        done->set_value();
}

// The rowid serves as the sequence, and `after` is exclusive, so passing a page's `next` as
// `after` continues without a repeat. An unknown match gives a page with `found` false.
TimelineFile::Page TimelineFile::Read(const std::string& file, const std::string& matchId, std::int64_t from, std::int64_t to, std::int64_t after,
    std::size_t limit, std::string& error)
{
    Page page;
    auto connection = OpenFile(file, error);
    if (!connection)
        return page;
    std::int64_t start = 0;
    auto number = RecordingOf(*connection, matchId, &start);
    if (!number)
        return page;
    page.found = true;
    std::map<std::int64_t, std::string> keys;
    auto subjects = SubjectsOf(*connection, *number, keys);
    auto query = connection->Prepare("SELECT rowid, t, kind, subject, a, b, text FROM events WHERE recording = ? AND t >= ? AND t <= ? AND rowid > ? "
                                     "ORDER BY rowid LIMIT ?");
    // The bounds become relative to the start: with a start of 1000, a `from` of 1500 binds 500,
    // and 400 binds 0 rather than -600.
    query->Bind(1, *number).Bind(2, std::max(from, start) - start).Bind(3, std::min(to, INT64_MAX / 2) - start).Bind(4, after);
    // One row more than the limit shows whether events remain: for 100 it asks for 101, and the
    // 101st only causes `next` to be set to the 100th's sequence. The cap leaves room for the + 1
    // when ReadAll passes SIZE_MAX.
    query->Bind(5, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX / 2)) + 1);
    std::vector<bool> named(subjects.size());
    while (query->Step()) {
        if (page.events.size() == limit) {
            page.next = page.events.back().sequence;
            break;
        }
        TimelineEvent event;
        event.sequence = query->ColumnInteger(0);
        event.time = query->ColumnInteger(1) + start;
        event.kind = static_cast<EventKind>(query->ColumnInteger(2));
        if (query->ColumnType(3) != 5 /* SQLITE_NULL */) {
            auto subject = query->ColumnInteger(3);
            event.subject = keys[subject];
            // A number without a subject row gets an empty key above, and this test keeps it from
            // indexing outside `named`.
            if (subject >= 0 && static_cast<std::size_t>(subject) < named.size())
                named[subject] = true;
        }
        event.a = query->ColumnInteger(4);
        event.b = query->ColumnInteger(5);
        event.text = query->ColumnText(6);
        page.events.push_back(std::move(event));
    }
    // Keeps only the subjects that events on this page refer to; `i` is both the index and the
    // subject number.
    for (std::size_t i = 0; i < subjects.size(); ++i)
        if (named[i])
            page.subjects.push_back(std::move(subjects[i]));
    return page;
}

std::optional<Recording> TimelineFile::ReadAll(const std::string& file, const std::string& matchId, std::string& error)
{
    // The widest range and limit put everything on one page. Starting after 0 skips nothing, since
    // SQLite hands out rowids from 1.
    auto page = Read(file, matchId, INT64_MIN / 2, INT64_MAX / 2, 0, SIZE_MAX, error);
    if (!page.found)
        return std::nullopt;
    // Every subject, also those that never changed after the first sight.
    auto connection = OpenFile(file, error);
    std::map<std::int64_t, std::string> keys;
    if (connection)
        if (auto number = RecordingOf(*connection, matchId))
            page.subjects = SubjectsOf(*connection, *number, keys);
    return Recording { matchId, std::move(page.subjects), std::move(page.events) };
}

// Works on the file directly, without a TimelineFile and its queue. False also covers a failed
// open or commit, which set `error`.
bool TimelineFile::RemoveNow(const std::string& file, const std::string& matchId, std::string& error)
{
    auto connection = OpenFile(file, error);
    if (!connection)
        return false;
    auto number = RecordingOf(*connection, matchId);
    if (!number)
        return false;
    // One transaction, so that another connection sees the recording whole or not at all.
    connection->Execute("BEGIN");
    connection->Prepare("DELETE FROM events WHERE recording = ?")->Bind(1, *number).Run();
    connection->Prepare("DELETE FROM subjects WHERE recording = ?")->Bind(1, *number).Run();
    connection->Prepare("DELETE FROM recordings WHERE number = ?")->Bind(1, *number).Run();
    if (!connection->Execute("COMMIT")) {
        error = connection->LastError();
        return false;
    }
    return true;
}

}
