/*
 * Reads map tiles by zoom, column and row from a folder tree of PNG files or from a SQLite
 * database, and writes such databases. Open looks at the path and picks the reader; both readers
 * check the address before they touch storage, and answer a missing or oversized tile with
 * nothing. On the writing side, Create prepares the tables, the metadata and the insert statement,
 * then Write starts a transaction when none is running and Commit ends it, so a batch of tiles
 * shares one commit. Addresses stay in XYZ form until the row is flipped at the moment it is bound
 * to a statement.
 */
#include "platform/tiles/TileArchive.h"

#include <sqlite3.h>

#include <fstream>
#include <mutex>
#include <system_error>

namespace Platform {

namespace {

// At zoom 24 a side has 2^24 = 16,777,216 tiles, so columns and rows fit easily in 64 bits.
constexpr int maximumZoom = 24;

class TileFolder final : public TileArchive {
public:
    explicit TileFolder(std::filesystem::path folder)
        : _folder(std::move(folder))
    {
    }

    std::optional<std::string> Read(const TileAddress& tile) const override
    {
        if (!tile.IsValid())
            return std::nullopt;
        auto file = _folder / std::to_string(tile.z) / std::to_string(tile.x) / (std::to_string(tile.y) + ".png");
        std::error_code error;
        auto size = std::filesystem::file_size(file, error);
        // The size is checked before the buffer is allocated, so a huge file costs no memory. The
        // error_code overloads turn a missing file into an empty result instead of an exception.
        if (error || size > maximumTileBytes || !std::filesystem::is_regular_file(file, error))
            return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        // This also fails when the file could not be opened or has become shorter than the
        // measured size, so a partial tile is not returned. An empty file gives an empty string,
        // which still counts as found.
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return std::nullopt;
        return bytes;
    }

    std::string Describe() const override { return "the tile folder " + _folder.string(); }

private:
    std::filesystem::path _folder;
};

class MBTilesFile final : public TileArchive {
public:
    MBTilesFile(sqlite3* database, sqlite3_stmt* select, std::filesystem::path file)
        : _database(database)
        , _select(select)
        , _file(std::move(file))
    {
    }
    ~MBTilesFile() override
    {
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        sqlite3_finalize(_select);
        sqlite3_close(_database);
    }

    std::optional<std::string> Read(const TileAddress& tile) const override
    {
        if (!tile.IsValid())
            return std::nullopt;
        // All callers share one prepared statement on a connection opened without SQLite's own
        // mutex. The lock must last until the blob is copied, because the next reset or step
        // invalidates its pointer.
        std::lock_guard lock(_mutex);
        // The previous read may have left the statement on a row, and SQLite rejects new bindings
        // until it is reset.
        sqlite3_reset(_select);
        sqlite3_bind_int(_select, 1, tile.z);
        sqlite3_bind_int64(_select, 2, tile.x);
        sqlite3_bind_int64(_select, 3, tile.MbtilesRow());
        if (sqlite3_step(_select) != SQLITE_ROW)
            return std::nullopt;
        int size = sqlite3_column_bytes(_select, 0);
        if (size < 0 || static_cast<std::uintmax_t>(size) > maximumTileBytes)
            return std::nullopt;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(_select, 0));
        // SQLite returns a null pointer for a zero-length blob, so such a row becomes an empty
        // string rather than "not found".
        return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    }

    std::string Describe() const override { return "the MBTiles file " + _file.string(); }

private:
    sqlite3* _database;
    sqlite3_stmt* _select;
    std::filesystem::path _file;
    mutable std::mutex _mutex;
};

// A null handle means SQLite could not even allocate the connection. Otherwise the text belongs to
// the connection, so copy it before closing.
std::string Message(sqlite3* database) { return database ? sqlite3_errmsg(database) : "out of memory"; }

}

bool TileAddress::IsValid() const
{
    // The zoom is checked before the shift, which is undefined for a negative count. At zoom 3 the
    // side is 8, so x and y run from 0 to 7.
    if (z < 0 || z > maximumZoom)
        return false;
    std::int64_t side = std::int64_t { 1 } << z;
    return x >= 0 && y >= 0 && x < side && y < side;
}

std::unique_ptr<TileArchive> TileArchive::Open(const std::filesystem::path& location, std::string& error)
{
    std::error_code problem;
    if (std::filesystem::is_directory(location, problem))
        return std::make_unique<TileFolder>(location);
    if (!std::filesystem::is_regular_file(location, problem)) {
        error = location.string() + " is neither a tile folder nor an MBTiles file";
        return nullptr;
    }
    sqlite3* database = nullptr;
    // A failed open usually still yields a handle that carries the message and has to be closed;
    // closing null does nothing.
    if (sqlite3_open_v2(location.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = location.string() + " cannot be opened: " + Message(database);
        sqlite3_close(database);
        return nullptr;
    }
    sqlite3_stmt* select = nullptr;
    const char* query = "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?";
    // SQLite opens files lazily, so a file that is no database, or one without these columns, is
    // first noticed here.
    if (sqlite3_prepare_v2(database, query, -1, &select, nullptr) != SQLITE_OK) {
        error = location.string() + " is not an MBTiles file (" + Message(database) + ")";
        sqlite3_close(database);
        return nullptr;
    }
    return std::make_unique<MBTilesFile>(database, select, location);
}

MBTilesWriter::MBTilesWriter(sqlite3* database)
    : _database(database)
{
}

MBTilesWriter::~MBTilesWriter()
{
    // Closing a connection rolls back its open transaction, so pending tiles are committed before
    // the handles are released.
    std::string ignored;
    Commit(ignored);
    sqlite3_finalize(_insert);
    sqlite3_close(_database);
}

std::unique_ptr<MBTilesWriter> MBTilesWriter::Create(const std::filesystem::path& file, const std::string& name, const std::string& bounds,
    int minimumZoom, int maximumZoom, std::string& error)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = file.string() + " cannot be written: " + Message(database);
        sqlite3_close(database);
        return nullptr;
    }
    // From here the writer owns the connection, and the early returns below close it through the
    // destructor.
    std::unique_ptr<MBTilesWriter> writer(new MBTilesWriter(database));
    // IF NOT EXISTS keeps the tiles of a file made earlier. The unique index is what lets INSERT
    // OR REPLACE replace a tile; without it, duplicates would pile up.
    const char* schema = "CREATE TABLE IF NOT EXISTS metadata (name TEXT PRIMARY KEY, value TEXT);"
                         "CREATE TABLE IF NOT EXISTS tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
                         "CREATE UNIQUE INDEX IF NOT EXISTS tile_index ON tiles (zoom_level, tile_column, tile_row);";
    char* message = nullptr;
    if (sqlite3_exec(database, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = file.string() + " is not an MBTiles file we can write: " + (message ? message : "");
        sqlite3_free(message);
        return nullptr;
    }
    sqlite3_stmt* meta = nullptr;
    if (sqlite3_prepare_v2(database, "INSERT OR REPLACE INTO metadata (name, value) VALUES (?, ?)", -1, &meta, nullptr) != SQLITE_OK) {
        error = Message(database);
        return nullptr;
    }
    const std::pair<std::string, std::string> values[] = { { "name", name }, { "format", "png" }, { "type", "baselayer" }, { "bounds", bounds },
        { "minzoom", std::to_string(minimumZoom) }, { "maxzoom", std::to_string(maximumZoom) } };
    for (const auto& [key, value] : values) {
        sqlite3_reset(meta);
        sqlite3_bind_text(meta, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(meta, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(meta) != SQLITE_DONE) {
            error = Message(database);
            // Finalized by hand on this path too, since the writer knows only its insert statement
            // and could not close the connection with this one open.
            sqlite3_finalize(meta);
            return nullptr;
        }
    }
    sqlite3_finalize(meta);
    const char* insert = "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?, ?, ?, ?)";
    if (sqlite3_prepare_v2(database, insert, -1, &writer->_insert, nullptr) != SQLITE_OK) {
        error = Message(database);
        return nullptr;
    }
    return writer;
}

bool MBTilesWriter::Begin(std::string& error)
{
    if (_inTransaction)
        return true;
    if (sqlite3_exec(_database, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = Message(_database);
        return false;
    }
    _inTransaction = true;
    return true;
}

bool MBTilesWriter::Write(const TileAddress& tile, const std::string& bytes, std::string& error)
{
    if (!tile.IsValid()) {
        error = "no such tile";
        return false;
    }
    if (!Begin(error))
        return false;
    sqlite3_reset(_insert);
    sqlite3_bind_int(_insert, 1, tile.z);
    sqlite3_bind_int64(_insert, 2, tile.x);
    sqlite3_bind_int64(_insert, 3, tile.MbtilesRow());
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's bytes need not outlive the
    // call.
    sqlite3_bind_blob(_insert, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(_insert) != SQLITE_DONE) {
        error = Message(_database);
        return false;
    }
    return true;
}

bool MBTilesWriter::Commit(std::string& error)
{
    if (!_inTransaction)
        return true;
    _inTransaction = false;
    if (sqlite3_exec(_database, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = Message(_database);
        return false;
    }
    return true;
}

}
