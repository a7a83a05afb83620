/*
 * Moves a tile request from the main thread through background threads and back. Request queues a
 * key; a lookup thread, started when there is a saved area or a disk cache, answers from those or
 * passes the key on to the download threads, with any stale record attached. Their results are
 * posted to the main-thread queue, where Deliver updates the memory cache and calls the callbacks.
 * The queues are shared under the worker's mutex, while the in-flight set, the retry times and the
 * memory cache are touched outside the background threads and have no lock.
 */
#include "platform/map/TileFetcher.h"

#include "platform/core/Log.h"
#include "platform/map/TileDiskCache.h"
#include "platform/map/TileRecord.h"
#include "platform/net/HttpCaching.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Platform {
namespace {
using Clock = std::chrono::system_clock;

// One line per tile source for the whole run: a map without network would otherwise
// log every tile of every frame's view.
void ReportFailure(const TileSource& source, const std::string& reason)
{
    // Shared by the fetchers of the whole process and reached from their download threads, hence
    // the lock. It is released before logging.
    static std::mutex mutex;
    static std::unordered_set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        if (!reported.insert(source.UrlTemplate()).second)
            return;
    }
    Log::Warning("Map tiles from " + source.Host() + " cannot be loaded (" + reason
        + "); the map shows its background where tiles are missing.");
}
}

struct TileFetcher::Result {
    TileKey key;
    // Null when there is nothing to show, not even a stale copy; Deliver then calls onTileFailed
    // instead of filling the memory cache.
    std::shared_ptr<const std::string> bytes;
    Clock::time_point expires;
    // The bytes are a stale copy kept because the server could not be asked.
    bool failed { false };
    bool saved { false };
};

// The state the background threads work on. The mutex guards both queues, the running
// cancellations and the stopping flag; source, disk, options and post are set before Start and
// must not change afterwards, as the threads read them without the lock.
struct TileFetcher::Worker {
    struct Download {
        TileKey key;
        // The expired disk copy, if any: its validators make the request conditional, and its
        // bytes stand in when the server fails.
        std::optional<TileRecord> stale;
    };

    TileSource source;
    std::shared_ptr<TileDiskCache> disk;
    Options options;
    std::function<void(Result)> post;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TileKey> lookups;
    std::deque<Download> downloads;
    std::vector<std::shared_ptr<HttpCancellation>> running;
    bool stopping { false };
    std::vector<std::thread> threads;

    // Start and Enqueue must decide by the same test: without a lookup thread, a key put in the
    // lookup queue would stay there.
    bool LooksUp() const { return disk || !options.savedArea.empty(); }

    void Start(int downloaders)
    {
        if (LooksUp())
            threads.emplace_back([this] { LookUp(); });
        for (int i = 0; i < downloaders; ++i)
            threads.emplace_back([this] { DownloadTiles(); });
    }

    void Stop()
    {
        {
            // A download registers its cancellation in the same locked step that checks the
            // stopping flag, so it either sees the flag or is cancelled here; none slips between
            // and holds up the join.
            std::lock_guard lock(mutex);
            stopping = true;
            for (auto& cancellation : running)
                cancellation->Cancel();
        }
        wake.notify_all();
        for (auto& thread : threads)
            thread.join();
    }

    void Enqueue(const TileKey& key)
    {
        {
            std::lock_guard lock(mutex);
            if (LooksUp())
                lookups.push_back(key);
            else
                downloads.push_back({ key, std::nullopt });
        }
        // Lookup and download threads wait on one condition variable, so waking just one could
        // pick a thread whose queue is empty.
        wake.notify_all();
    }

    // Returns the dropped keys so that KeepOnly can take them out of the in-flight set; otherwise
    // Request would take them for still pending and not queue them again. A key a thread has
    // already taken is in neither queue and still gets its result.
    std::vector<TileKey> DropAllBut(const std::unordered_set<TileKey, TileKeyHash>& keep)
    {
        std::vector<TileKey> dropped;
        std::lock_guard lock(mutex);
        std::erase_if(lookups, [&](const TileKey& key) {
            bool drop = !keep.contains(key);
            if (drop)
                dropped.push_back(key);
            return drop;
        });
        std::erase_if(downloads, [&](const Download& download) {
            bool drop = !keep.contains(download.key);
            if (drop)
                dropped.push_back(download.key);
            return drop;
        });
        return dropped;
    }

    Clock::time_point Now() const { return disk ? disk->Now() : Clock::now(); }

    Clock::time_point ExpiryFor(const HttpHeaders& headers) const
    {
        if (disk)
            return disk->ExpiryFor(headers);
        auto now = Clock::now();
        // A missing lifetime counts as zero and then rises to the seven-day minimum: one hour
        // becomes seven days, thirty days stay thirty.
        auto lifetime = HttpCaching::FreshnessLifetime(headers, now).value_or(std::chrono::seconds(0));
        return now + std::max(lifetime, TileDiskCache::defaultMinimumLifetime);
    }

    void LookUp()
    {
        for (;;) {
            TileKey key;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !lookups.empty(); });
                if (stopping)
                    return;
                key = lookups.front();
                // The lock ends here, before any file is read, so that the main thread can queue
                // tiles while the disk is slow.
                lookups.pop_front();
            }
            if (auto saved = ReadSaved(key)) {
                // The latest possible time point keeps the tile fresh in memory, so Request does
                // not queue it again while it stays there.
                post({ key, std::make_shared<const std::string>(std::move(*saved)), Clock::time_point::max(), false, true });
                continue;
            }
            std::optional<TileRecord> record;
            if (disk)
                record = disk->Load(key);
            if (record && record->IsFresh(Now())) {
                post({ key, std::make_shared<const std::string>(std::move(record->bytes)), record->expires, false });
                continue;
            }
            {
                std::lock_guard lock(mutex);
                // A stale record travels with the key; without one this is empty and the download
                // is unconditional.
                downloads.push_back({ key, std::move(record) });
            }
            wake.notify_all();
        }
    }

    std::optional<std::string> ReadSaved(const TileKey& key) const
    {
        if (options.savedArea.empty())
            return std::nullopt;
        // Zoom 15, x 10, y 20 gives 15/10/20.png below the saved area.
        auto file = options.savedArea / std::to_string(key.zoom) / std::to_string(key.x) / (std::to_string(key.y) + ".png");
        std::error_code error;
        auto size = std::filesystem::file_size(file, error);
        // A missing, empty or oversized file counts as not saved, and the tile goes on to the disk
        // cache or the server. The size limit equals the one for downloads.
        if (error || size == 0 || size > 4 * 1024 * 1024)
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return std::nullopt;
        return bytes;
    }

    void DownloadTiles()
    {
        // One transfer per thread, used for one tile after another.
        HttpTransfer transfer;
        for (;;) {
            Download download;
            auto cancellation = std::make_shared<HttpCancellation>();
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !downloads.empty(); });
                if (stopping)
                    return;
                download = std::move(downloads.front());
                downloads.pop_front();
                running.push_back(cancellation);
            }
            auto outcome = Fetch(transfer, download, *cancellation);
            {
                std::lock_guard lock(mutex);
                std::erase(running, cancellation);
            }
            if (outcome)
                post(std::move(*outcome));
        }
    }

    // None when the fetcher is going away.
    std::optional<Result> Fetch(HttpTransfer& transfer, Download& download, HttpCancellation& cancellation)
    {
        HttpRequest request;
        request.url = source.TileUrl(download.key);
        request.timeout = options.timeout;
        request.connectTimeout = options.connectTimeout;
        request.maxResponseBytes = 4 * 1024 * 1024;
        // The validators let the server answer 304 without a body when the stale copy still holds.
        if (download.stale && !download.stale->entityTag.empty())
            request.headers.Add("If-None-Match", download.stale->entityTag);
        if (download.stale && !download.stale->lastModified.empty())
            request.headers.Add("If-Modified-Since", download.stale->lastModified);

        auto task = transfer.Perform(request, &cancellation);
        if (task.IsCanceled())
            return std::nullopt;
        if (task.IsCompletedSuccessfully()) {
            const auto& response = task.Result();
            // A 200 with an empty body is not a tile; it falls through to the failure path, as
            // does a 304 with no stale copy to confirm.
            if (response.status == 200 && !response.body.empty()) {
                TileRecord record { response.body, ExpiryFor(response.headers), std::string(response.headers.Find("ETag").value_or("")),
                    std::string(response.headers.Find("Last-Modified").value_or("")) };
                // Stored before the next statement moves the bytes out of the record.
                if (disk)
                    disk->Store(download.key, record);
                return Result { download.key, std::make_shared<const std::string>(std::move(record.bytes)), record.expires, false };
            }
            if (response.status == 304 && download.stale) {
                auto& record = *download.stale;
                // The confirmed bytes get a new expiry and go back to disk, so the next lookup
                // finds them fresh. As they are unchanged, the memory cache can keep the decoded
                // picture.
                record.expires = ExpiryFor(response.headers);
                if (auto tag = response.headers.Find("ETag"))
                    record.entityTag = *tag;
                if (disk)
                    disk->Store(download.key, record);
                return Result { download.key, std::make_shared<const std::string>(std::move(record.bytes)), record.expires, false };
            }
        }
        std::string reason = task.IsFaulted() ? task.Error().message : "HTTP status " + std::to_string(task.Result().status);
        ReportFailure(source, reason);
        // The stale copy keeps its past expiry and is marked failed: the map can show it, and
        // Request asks again once the retry time has passed.
        if (download.stale)
            return Result { download.key, std::make_shared<const std::string>(std::move(download.stale->bytes)), download.stale->expires, true };
        return Result { download.key, nullptr, {}, true };
    }
};

TileFetcher::TileFetcher(TileSource source, TileCache& memory, std::shared_ptr<TileDiskCache> disk)
    : TileFetcher(std::move(source), memory, std::move(disk), Options {})
{
}

TileFetcher::TileFetcher(TileSource source, TileCache& memory, std::shared_ptr<TileDiskCache> disk, Options options)
    : _source(std::move(source))
    , _memory(memory)
    , _disk(std::move(disk))
    , _options(options)
    , _alive(std::make_shared<bool>(true))
{
    if (!_options.mainQueue)
        _options.mainQueue = &MainThreadQueue::Main();
    // Without a source there is no worker, and Request answers from memory alone.
    if (_source.IsEmpty())
        return;
    _worker = std::make_shared<Worker>();
    _worker->source = _source;
    _worker->disk = _disk;
    _worker->options = _options;
    // Runs on a background thread, so it touches the queue but not the fetcher. The posted task
    // checks the token before using the fetcher, which therefore must be destroyed on the thread
    // that drains the queue.
    _worker->post = [queue = _options.mainQueue, alive = std::weak_ptr<bool>(_alive), this](Result result) {
        queue->Post([alive, this, result = std::move(result)] {
            if (alive.lock())
                Deliver(result);
        });
    };
    // A setting of 0 gives one download thread, 8 gives two.
    _worker->Start(std::clamp(_options.maxDownloads, 1, 2));
}

TileFetcher::~TileFetcher()
{
    // Results still in the queue, or posted while Stop waits for the threads, find the token gone
    // and are dropped.
    _alive.reset();
    if (_worker)
        _worker->Stop();
}

const TileCache::Entry* TileFetcher::Request(const TileKey& key)
{
    // Finding the tile also marks it as used last. Nothing below changes the cache, so the pointer
    // is still valid on return.
    const TileCache::Entry* entry = _memory.Find(key);
    if (!_worker || !key.IsValid())
        return entry;
    if (entry && entry->IsFresh(_worker->Now()))
        return entry;
    // A key stays in this set from queueing until Deliver, including while its result waits in the
    // main-thread queue.
    if (_inFlight.contains(key))
        return entry;
    auto now = std::chrono::steady_clock::now();
    if (auto failed = _failedUntil.find(key); failed != _failedUntil.end()) {
        // With a retry time of 30 seconds, a request 29 seconds after the failure returns what
        // memory holds; one after 31 seconds clears the mark and queues the tile.
        if (now < failed->second)
            return entry;
        _failedUntil.erase(failed);
    }
    _inFlight.insert(key);
    _worker->Enqueue(key);
    return entry;
}

void TileFetcher::KeepOnly(const std::vector<TileKey>& visible)
{
    if (!_worker)
        return;
    std::unordered_set<TileKey, TileKeyHash> keep(visible.begin(), visible.end());
    for (const auto& key : _worker->DropAllBut(keep))
        _inFlight.erase(key);
}

void TileFetcher::Deliver(Result result)
{
    // The callbacks come last, so a handler that calls Request finds the key no longer in flight,
    // the failure noted and the memory cache up to date.
    _inFlight.erase(result.key);
    _lastFetchFailed = result.failed;
    auto now = std::chrono::steady_clock::now();
    if (result.failed) {
        // Keeps a map without network from asking again every frame.
        if (_failedUntil.size() > 4096)
            std::erase_if(_failedUntil, [&](const auto& entry) { return entry.second <= now; });
        // Also set when a stale copy came along, since that copy is not fresh and would otherwise
        // be requested again at once.
        _failedUntil[result.key] = now + _options.retryAfter;
    }
    if (!result.bytes) {
        if (onTileFailed)
            onTileFailed(result.key);
        return;
    }
    _memory.Put(result.key, std::move(result.bytes), result.expires, result.saved);
    if (onTileReady)
        onTileReady(result.key);
}

}
