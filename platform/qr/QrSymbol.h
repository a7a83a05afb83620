#pragma once
// A QR symbol as its module matrix: Size() × Size() modules addressed by row (0 at
// the top) and column (0 at the left), dark modules true. The quiet zone is not part
// of it; whoever draws the symbol adds it.
#include <cstdint>
#include <utility>
#include <vector>

namespace Platform {

class QrSymbol {
public:
    QrSymbol() = default;
    // `modules` holds size × size entries, row after row; non-zero is dark.
    QrSymbol(int size, std::vector<std::uint8_t> modules)
        : _size(size)
        , _modules(std::move(modules))
    {
    }

    int Size() const { return _size; }
    // Outside the matrix every module reads as light.
    bool IsDark(int row, int column) const
    {
        if (row < 0 || column < 0 || row >= _size || column >= _size)
            return false;
        return _modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(_size) + static_cast<std::size_t>(column)] != 0;
    }

private:
    int _size { 0 };
    std::vector<std::uint8_t> _modules;
};

}
