#pragma once
// The fonts text is drawn and measured with. The faces are described by
// resources/fonts/fonts.json (family, style and file name of each); a face's file is
// looked for in resources/fonts/, then in the folders that file lists, then through
// fontconfig. Opened fonts are kept per face and pixel size for the library's life.
#include "platform/render/SdlContext.h"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace Platform {

enum class FontFace { Regular,
    Bold,
    Italic,
    BoldItalic };

class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The face's font at a pixel size (clamped to 1–512), or the regular face's when
    // that face has no file; nullptr (logged once) when no font can be found at all.
    TTF_Font* Get(FontFace face, int pixelSize);
    // The file a face is read from; empty when none was found.
    const std::filesystem::path& FileOf(FontFace face);

private:
    struct FaceInfo {
        std::string family;
        std::string style;
        std::string file;
        std::filesystem::path resolved;
        bool searched { false };
    };

    void ReadDescription();
    std::filesystem::path Locate(const FaceInfo& info) const;

    SdlContext _sdl;
    std::array<FaceInfo, 4> _faces;
    std::vector<std::filesystem::path> _folders;
    std::map<std::pair<int, int>, TTF_Font*> _open;
    bool _reportedMissing { false };
};

}
