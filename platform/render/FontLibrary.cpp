/*
 * Turns a face and pixel size into an open SDL_ttf font. The constructor fills four built-in faces
 * and a folder, then lets the JSON description override them. Get checks the open fonts first; on
 * a miss it asks FileOf for a path, and FileOf runs Locate once per face and remembers the answer.
 * Failed searches and failed opens are remembered too, so a font file added later is not noticed
 * by the same library object.
 */
#include "platform/render/FontLibrary.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/json/OutsideJson.h"

#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {
namespace {
// Indexed like _faces and the FontFace values, so the three orders must stay the same.
constexpr const char* faceKeys[] = { "regular", "bold", "italic", "boldItalic" };

bool IsFile(const std::filesystem::path& path)
{
    // The error_code overload reports an unreadable or absent path as false instead of throwing. A
    // directory also gives false.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Asks fontconfig for the file of a family and style. The pattern is passed as one
// argument to the program, never through a shell.
std::filesystem::path FontconfigLookup(const std::string& family, const std::string& style)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    // The child writes its standard output into the pipe, gives up the read end, and has its error
    // messages discarded.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    std::string pattern = family + ":style=" + style;
    std::string format = "--format=%{file}";
    char program[] = "fc-match";
    char* arguments[] = { program, format.data(), pattern.data(), nullptr };
    pid_t child = 0;
    int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading; while it stays open, read would never
    // report the end of the output and the loop would hang.
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[512];
        ssize_t count;
        // The pipe is drained before waitpid, since a child blocked on a full pipe would never
        // exit. A non-zero exit or a signal discards whatever was read, and the caller gets an
        // empty path.
        while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            output.clear();
    }
    close(pipeEnds[0]);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}
}

FontLibrary::FontLibrary()
{
    const char* defaults[4][3] = {
        { "DejaVu Sans", "Book", "DejaVuSans.ttf" },
        { "DejaVu Sans", "Bold", "DejaVuSans-Bold.ttf" },
        { "DejaVu Sans", "Oblique", "DejaVuSans-Oblique.ttf" },
        { "DejaVu Sans", "Bold Oblique", "DejaVuSans-BoldOblique.ttf" },
    };
    // These values are set before ReadDescription runs, because it uses them as the fallback for
    // each key the description leaves out.
    for (std::size_t i = 0; i < _faces.size(); ++i) {
        _faces[i].family = defaults[i][0];
        _faces[i].style = defaults[i][1];
        _faces[i].file = defaults[i][2];
    }
    _folders = { "/usr/share/fonts/truetype/dejavu" };
    ReadDescription();
}

// Entries may be null where opening failed. The body runs before the members are destroyed, so the
// fonts are closed while _sdl still exists.
FontLibrary::~FontLibrary()
{
    for (auto& [key, font] : _open)
        if (font)
            TTF_CloseFont(font);
}

void FontLibrary::ReadDescription()
{
    auto file = Paths::Resource("fonts/fonts.json");
    std::ifstream stream(file);
    if (!stream) {
        Log::Warning("No font description at " + file.string() + "; using the built-in DejaVu Sans faces.");
        return;
    }
    std::string text((std::istreambuf_iterator<char>(stream)), {});
    auto parsed = ParseOutsideJson(text);
    const Json& description = parsed.value;
    if (!parsed || !description.is_object()) {
        Log::Error("The font description " + file.string() + " is not valid JSON; using the built-in DejaVu Sans faces.");
        return;
    }
    if (auto faces = description.find("faces"); faces != description.end() && faces->is_object()) {
        for (std::size_t i = 0; i < _faces.size(); ++i) {
            auto face = faces->find(faceKeys[i]);
            if (face == faces->end() || !face->is_object())
                continue;
            // Each key is overridden on its own: a "bold" entry holding only "file" keeps the
            // family "DejaVu Sans" and the style "Bold".
            _faces[i].family = face->value("family", _faces[i].family);
            _faces[i].style = face->value("style", _faces[i].style);
            _faces[i].file = face->value("file", _faces[i].file);
        }
    }
    if (auto folders = description.find("folders"); folders != description.end() && folders->is_array()) {
        // A "folders" array replaces the built-in folder rather than adding to it, so an empty
        // array leaves only resources/fonts and fontconfig to search.
        _folders.clear();
        for (auto& folder : *folders)
            if (folder.is_string())
                _folders.emplace_back(folder.get<std::string>());
    }
}

std::filesystem::path FontLibrary::Locate(const FaceInfo& info) const
{
    // Only a plain file name is looked up in folders, so the description cannot point
    // the search anywhere else.
    std::filesystem::path name = std::filesystem::path(info.file).filename();
    // With "../other/A.ttf" the name is "A.ttf"; with a value ending in a slash it is empty, and
    // the search goes straight to fontconfig.
    if (!name.empty()) {
        if (auto shipped = Paths::Resource("fonts") / name; IsFile(shipped))
            return shipped;
        for (auto& folder : _folders)
            if (auto candidate = folder / name; IsFile(candidate))
                return candidate;
    }
    if (!info.family.empty()) {
        auto found = FontconfigLookup(info.family, info.style);
        if (IsFile(found))
            return found;
    }
    return {};
}

const std::filesystem::path& FontLibrary::FileOf(FontFace face)
{
    auto& info = _faces[static_cast<std::size_t>(face)];
    // The flag, not an empty path, marks a finished search, so a face without a file does not
    // start fc-match again on each call. The returned reference points into _faces and lives as
    // long as the library.
    if (!info.searched) {
        info.searched = true;
        info.resolved = Locate(info);
    }
    return info.resolved;
}

TTF_Font* FontLibrary::Get(FontFace face, int pixelSize)
{
    // Clamping comes before the key is built, so requests for 600 and 512 share one entry.
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto key = std::make_pair(static_cast<int>(face), pixelSize);
    if (auto found = _open.find(key); found != _open.end())
        return found->second;
    if (!_sdl.Ok())
        return nullptr;
    // A missing style falls back to the regular face rather than to no text at all.
    const auto* path = &FileOf(face);
    if (path->empty() && face != FontFace::Regular)
        path = &FileOf(FontFace::Regular);
    TTF_Font* font = path->empty() ? nullptr : TTF_OpenFont(path->c_str(), pixelSize);
    // One flag serves all faces: after the first failure is logged, later ones return null
    // silently.
    if (!font && !_reportedMissing) {
        _reportedMissing = true;
        if (path->empty())
            Log::Error("No font file found for " + _faces[key.first].family + " " + _faces[key.first].style
                + ": install the package fonts-dejavu-core or put " + _faces[key.first].file + " into resources/fonts/.");
        else
            Log::Error("Cannot open the font " + path->string() + ": " + TTF_GetError());
    }
    // The key holds the requested face even when the regular file was used, so each entry owns its
    // own handle and the destructor closes each one once.
    _open.emplace(key, font);
    return font;
}

}
