#pragma once
// Saved map tiles, read by their XYZ address: a tile folder (z/x/y.png, as tile
// servers and the console's own cache lay them out) or an MBTiles file (one SQLite
// file, the common format of offline map packs). A field server serves them to
// every console and phone on the field network.
//
// MBTiles rows count from the south (TMS): the XYZ tile (z, x, y) is row
// 2^z - 1 - y. Safe to read from several threads at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

struct TileAddress {
    int z { 0 };
    std::int64_t x { 0 };
    std::int64_t y { 0 };

    // Whether the tile exists on the map of its zoom (0 to 24).
    bool IsValid() const;
    std::int64_t MbtilesRow() const { return (std::int64_t { 1 } << z) - 1 - y; }
    friend bool operator==(const TileAddress&, const TileAddress&) = default;
};

class TileArchive {
public:
    // A tile larger than this is not a map tile and is not read.
    static constexpr std::uintmax_t maximumTileBytes { 2 * 1024 * 1024 };

    virtual ~TileArchive() = default;
    // A folder, or a file that holds an MBTiles database; null with `error` set otherwise.
    static std::unique_ptr<TileArchive> Open(const std::filesystem::path& location, std::string& error);

    // The tile's bytes, or nothing when the archive does not hold it.
    virtual std::optional<std::string> Read(const TileAddress& tile) const = 0;
    virtual std::string Describe() const = 0;
};

// Writes an MBTiles file, replacing the tile at an address already written.
class MBTilesWriter {
public:
    ~MBTilesWriter();
    MBTilesWriter(const MBTilesWriter&) = delete;
    MBTilesWriter& operator=(const MBTilesWriter&) = delete;

    // Creates the file (or opens one made before) with its tables and the metadata
    // name, format png and the given bounds "W,S,E,N" and zooms.
    static std::unique_ptr<MBTilesWriter> Create(const std::filesystem::path& file, const std::string& name, const std::string& bounds,
        int minimumZoom, int maximumZoom, std::string& error);
    bool Write(const TileAddress& tile, const std::string& bytes, std::string& error);
    // Writes what was written so far in one transaction; also done on destruction.
    bool Commit(std::string& error);

private:
    explicit MBTilesWriter(sqlite3* database);
    bool Begin(std::string& error);

    sqlite3* _database { nullptr };
    sqlite3_stmt* _insert { nullptr };
    bool _inTransaction { false };
};

}
