#pragma once
// A sprite setting: a layout names it by path ("Icons/Menu" loads
// resources/sprites/Icons/Menu.png); code may also put any sprite in it.
// Loaded pictures are cached by path for the life of the process, so every image
// naming the same path shares one texture.
#include "platform/scene/SettingVisitor.h"
#include "platform/ui/Sprite.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {

class SpriteAsset final : public AssetReference {
public:
    SpriteAsset() = default;
    SpriteAsset(const Sprite& sprite)
        : _sprite(sprite) { }

    bool Assign(const std::string& path, std::string& error) override;
    void CopyFrom(const AssetReference& other) override;

    const Sprite& Get() const { return _sprite; }
    // A sprite made by code; the path is cleared.
    void Set(const Sprite& sprite);
    SpriteAsset& operator=(const Sprite& sprite)
    {
        Set(sprite);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(_sprite); }

    // The cached texture of resources/sprites/<path>.png (linear filtering), loaded
    // on first use; nullptr (with `error` set) when the file is missing or is not a
    // PNG it can decode. Absolute paths and paths with ".." are refused.
    static std::shared_ptr<Texture> Load(const std::string& path, std::string& error);
    // Empties the cache (tests that write their own resource folders).
    static void ClearCache();
    // A layout's list of sprite paths (a Custom setting): every path must load.
    static bool ParseList(const Json& json, std::vector<SpriteAsset>& sprites, std::string& error);

private:
    Sprite _sprite;
};

}
