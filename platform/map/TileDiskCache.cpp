/*
 * Mirrors the folder in memory as a list in order of use with a hash index, so lookups, counts and
 * eviction need no directory listing. The constructor builds the mirror by scanning the folder
 * once; after that, loads, stores and removals change files and mirror together under one mutex.
 * Scan, Touch, Forget and EvictBeyondLimit do not lock and rely on the caller holding that mutex,
 * which is not recursive. A tile file is a short text header, a blank line and the raw image
 * bytes.
 */
#include "platform/map/TileDiskCache.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/map/TileSource.h"
#include "platform/net/HttpCaching.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace {
// Deserialise refuses a file with any other first line and Load then deletes it, so changing this
// text discards the tiles already on disk.
constexpr std::string_view magicLine = "quorvane-tile 1";
constexpr std::string_view extension = ".tile";
constexpr std::string_view temporaryExtension = ".tmp";

// Reverses PathOf: 3-4-2.tile yields zoom 3, x 4, y 2. An empty part, a part too large for an int
// or a fourth number, as in 3-4-2-1.tile, yields no key, and Scan leaves such a file alone.
std::optional<TileKey> KeyFromFileName(std::string_view name)
{
    if (!name.ends_with(extension))
        return std::nullopt;
    name.remove_suffix(extension.size());
    TileKey key;
    int* parts[] = { &key.zoom, &key.x, &key.y };
    for (std::size_t i = 0; i < 3; ++i) {
        auto end = i < 2 ? name.find('-') : name.size();
        if (end == std::string_view::npos || end == 0)
            return std::nullopt;
        auto [stop, error] = std::from_chars(name.data(), name.data() + end, *parts[i]);
        if (error != std::errc() || stop != name.data() + end)
            return std::nullopt;
        name.remove_prefix(std::min(name.size(), end + 1));
    }
    if (!key.IsValid())
        return std::nullopt;
    return key;
}

// The expiry is cut to whole seconds since the epoch. The image goes last and unescaped, so it may
// hold newlines and zero bytes.
std::string Serialise(const TileRecord& record)
{
    auto expires = std::chrono::duration_cast<std::chrono::seconds>(record.expires.time_since_epoch()).count();
    std::string text(magicLine);
    text += "\nexpires " + std::to_string(expires) + "\n";
    if (!record.entityTag.empty())
        text += "etag " + record.entityTag + "\n";
    if (!record.lastModified.empty())
        text += "last-modified " + record.lastModified + "\n";
    text += "\n";
    text += record.bytes;
    return text;
}

std::optional<TileRecord> Deserialise(std::string_view text)
{
    // Takes one line off the front of text; what is left after the blank line is the image.
    auto readLine = [&](std::string_view& line) {
        auto end = text.find('\n');
        if (end == std::string_view::npos)
            return false;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    if (!readLine(line) || line != magicLine)
        return std::nullopt;
    TileRecord record;
    bool hasExpiry = false;
    while (readLine(line) && !line.empty()) {
        auto space = line.find(' ');
        auto name = line.substr(0, space);
        auto value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (name == "expires") {
            long long seconds = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc() || end != value.data() + value.size())
                return std::nullopt;
            record.expires = TileDiskCache::Clock::time_point(std::chrono::seconds(seconds));
            hasExpiry = true;
        } else if (name == "etag") {
            record.entityTag = value;
        } else if (name == "last-modified") {
            record.lastModified = value;
        }
    }
    // When the header ends without its blank line, line still holds the last line read, so a file
    // cut off there is refused.
    if (!hasExpiry || !line.empty())
        return std::nullopt;
    record.bytes = text;
    return record;
}
}

TileDiskCache::TileDiskCache(Options options)
    : _options(std::move(options))
{
    if (!_options.now)
        _options.now = [] { return Clock::now(); };
    std::lock_guard lock(_mutex);
    Scan();
}

std::filesystem::path TileDiskCache::DefaultFolder(const TileSource& source)
{
    return Paths::CacheFolder() / "tiles" / (source.IsEmpty() ? std::string("none") : source.CacheName());
}

std::filesystem::path TileDiskCache::PathOf(const TileKey& key) const
{
    return _options.folder / (std::to_string(key.zoom) + "-" + std::to_string(key.x) + "-" + std::to_string(key.y) + std::string(extension));
}

void TileDiskCache::Scan()
{
    struct Found {
        TileKey key;
        std::uint64_t size;
        std::filesystem::file_time_type used;
    };
    std::vector<Found> found;
    std::error_code error;
    // A folder that does not exist yet sets error; the cache then starts empty and the first Store
    // creates it.
    std::filesystem::directory_iterator entries(_options.folder, error);
    if (error)
        return;
    _folderReady = true;
    auto staleTemporary = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : entries) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError))
            continue;
        auto name = entry.path().filename().string();
        auto used = entry.last_write_time(entryError);
        if (entryError)
            continue;
        // Left behind by a run that stopped while writing; a younger one may be
        // another console's write in progress.
        if (name.ends_with(temporaryExtension)) {
            if (used < staleTemporary)
                std::filesystem::remove(entry.path(), entryError);
            continue;
        }
        auto key = KeyFromFileName(name);
        auto size = entry.file_size(entryError);
        if (key && !entryError)
            found.push_back({ *key, size, used });
    }
    // Oldest first, because each Touch puts its tile at the front: the latest used ends up there,
    // and eviction starts from the other end.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used < b.used; });
    for (const auto& file : found)
        Touch(file.key, file.size);
    EvictBeyondLimit();
}

// Forgetting first makes a replacement count once: a 12 KB tile stored again at 9 KB lowers the
// total by 3. The key must not refer to the one inside the slot, which Forget destroys before it
// is used again here.
void TileDiskCache::Touch(const TileKey& key, std::uint64_t size)
{
    Forget(key);
    _order.push_front({ key, size });
    _index.emplace(key, _order.begin());
    _byteSize += size;
}

void TileDiskCache::Forget(const TileKey& key)
{
    auto found = _index.find(key);
    if (found == _index.end())
        return;
    _byteSize -= found->second->size;
    _order.erase(found->second);
    _index.erase(found);
}

void TileDiskCache::EvictBeyondLimit()
{
    while (_byteSize > _options.byteLimit && _order.size() > 1) {
        TileKey oldest = _order.back().key;
        std::error_code error;
        std::filesystem::remove(PathOf(oldest), error);
        Forget(oldest);
    }
}

std::optional<TileRecord> TileDiskCache::Load(const TileKey& key)
{
    std::lock_guard lock(_mutex);
    auto found = _index.find(key);
    if (found == _index.end())
        return std::nullopt;
    auto path = PathOf(key);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    auto record = file ? Deserialise(text.view()) : std::nullopt;
    std::error_code error;
    // A file deleted or damaged since it was indexed leaves the index too, so the caller sees a
    // plain miss and can fetch the tile afresh.
    if (!record) {
        std::filesystem::remove(path, error);
        Forget(key);
        return std::nullopt;
    }
    Touch(key, found->second->size);
    // Carries this use over to the next run, where Scan sorts by it. A failure costs only the
    // order, so the error is ignored.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
    return record;
}

bool TileDiskCache::Store(const TileKey& key, const TileRecord& record)
{
    static std::atomic<unsigned> writeNumber { 0 };
    std::lock_guard lock(_mutex);
    if (!key.IsValid())
        return false;
    if (!_folderReady)
        _folderReady = Paths::EnsureFolder(_options.folder);
    if (!_folderReady)
        return false;

    auto path = PathOf(key);
    auto temporary = path;
    // The process id and the counter keep two writers, in this process or another, off the same
    // temporary file. The ending lets Scan tell it from a finished tile.
    temporary += "." + std::to_string(::getpid()) + "-" + std::to_string(writeNumber++) + std::string(temporaryExtension);
    std::string text = Serialise(record);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes what is buffered, so a full disk shows in the stream's state before the
        // rename.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            Log::Error("Cannot write the map tile " + key.ToString() + " to " + _options.folder.string() + ".");
            return false;
        }
    }
    std::error_code error;
    // On POSIX a rename replaces the target in one step, so another process reads either the old
    // tile or the new one whole.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        Log::Error("Cannot write the map tile " + key.ToString() + " to " + _options.folder.string() + ".");
        return false;
    }
    Touch(key, text.size());
    EvictBeyondLimit();
    return true;
}

bool TileDiskCache::Contains(const TileKey& key) const
{
    std::lock_guard lock(_mutex);
    return _index.contains(key);
}

void TileDiskCache::Remove(const TileKey& key)
{
    std::lock_guard lock(_mutex);
    std::error_code error;
    std::filesystem::remove(PathOf(key), error);
    Forget(key);
}

// The longer of the server's lifetime and the minimum: with the default week, one hour becomes
// seven days and thirty days stay thirty. A response without a lifetime counts as zero. No lock is
// needed, as the options do not change after construction.
TileDiskCache::Clock::time_point TileDiskCache::ExpiryFor(const HttpHeaders& headers) const
{
    auto now = Now();
    auto lifetime = HttpCaching::FreshnessLifetime(headers, now).value_or(std::chrono::seconds(0));
    return now + std::max(lifetime, _options.minimumLifetime);
}

// Runs without the lock and from several threads, so a clock set in the options must bear
// concurrent calls.
TileDiskCache::Clock::time_point TileDiskCache::Now() const { return _options.now(); }

std::uint64_t TileDiskCache::ByteSize() const
{
    std::lock_guard lock(_mutex);
    return _byteSize;
}

std::size_t TileDiskCache::Count() const
{
    std::lock_guard lock(_mutex);
    return _index.size();
}

}
