#pragma once
// The application's settings: the shipped resources/config/app.json, overridden key
// by key (top-level keys) by the user's config.json in the configuration folder when
// that file exists. The console reads the backend options, `apiEndpoint`, the map
// tile address and other settings from here.
//
// A missing or malformed user file is logged and ignored; the shipped values stay.
#include "platform/json/Json.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class Configuration {
public:
    // The configuration loaded from the shipped and the user's file on first use.
    static Configuration Current();
    // Reads the files again (after tests point the folders elsewhere).
    static void Reload();
    static Configuration Load(const std::filesystem::path& shippedFile, const std::filesystem::path& userFile);

    static std::filesystem::path ShippedFile();
    static std::filesystem::path UserFile();

    Configuration();

    bool Has(std::string_view key) const;
    std::optional<std::string> GetString(std::string_view key) const;
    std::string GetString(std::string_view key, std::string fallback) const;
    std::optional<std::int64_t> GetInteger(std::string_view key) const;
    std::optional<double> GetNumber(std::string_view key) const;
    std::optional<bool> GetBool(std::string_view key) const;
    // The merged object.
    const Json& Values() const { return *_values; }

private:
    explicit Configuration(std::shared_ptr<const Json> values);

    std::shared_ptr<const Json> _values;
};

}
