/*
 * Loads settings from a shipped and a user JSON file and answers typed lookups on the merged
 * result. Load reads both files and builds an immutable snapshot; Current hands out the shared
 * one, loading it on first use, and Reload replaces it. Configuration objects share their snapshot
 * by pointer, and the mutex guards the shared pointer, not the values, which do not change once
 * built.
 */
#include "platform/json/Configuration.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <sstream>

namespace Platform {
namespace {
std::mutex currentMutex;
// Null until the first Current or Reload. It is replaced, never edited, so a Configuration
// obtained earlier keeps its old values after a Reload.
std::shared_ptr<const Json> current;

// Reads a JSON object from a file; nullopt (and a logged error unless the file is
// simply absent) when there is none.
std::optional<Json> ReadObject(const std::filesystem::path& file, bool required)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        if (required)
            Log::Error("The configuration file " + file.string() + " does not exist.");
        return std::nullopt;
    }
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    // Catches a file that could not be opened; an empty one passes here and is left to the parser.
    if (!stream) {
        Log::Error("The configuration file " + file.string() + " cannot be read.");
        return std::nullopt;
    }
    auto parsed = ParseOutsideJson(text.str());
    if (!parsed || !parsed.value.is_object()) {
        Log::Error("The configuration file " + file.string() + " is not a JSON object; its settings are ignored.");
        return std::nullopt;
    }
    return std::move(parsed.value);
}

// The pointer reaches into `values` and lasts as long as that object does. A key whose value is
// JSON null is found, so Has says true while the typed getters return nothing.
const Json* Find(const Json& values, std::string_view key)
{
    auto it = values.find(std::string(key));
    return it == values.end() ? nullptr : &*it;
}
}

Configuration::Configuration()
    : _values(std::make_shared<const Json>(Json::object())) { }

Configuration::Configuration(std::shared_ptr<const Json> values)
    : _values(std::move(values)) { }

std::filesystem::path Configuration::ShippedFile() { return Paths::Resource("config/app.json"); }

std::filesystem::path Configuration::UserFile() { return Paths::ConfigFolder() / "config.json"; }

Configuration Configuration::Load(const std::filesystem::path& shippedFile, const std::filesystem::path& userFile)
{
    Json merged = ReadObject(shippedFile, true).value_or(Json::object());
    if (auto user = ReadObject(userFile, false))
        for (auto it = user->begin(); it != user->end(); ++it)
            merged[it.key()] = it.value();
    return Configuration(std::make_shared<const Json>(std::move(merged)));
}

Configuration Configuration::Current()
{
    // Held during the first load too, so threads arriving together load the files once.
    std::lock_guard lock(currentMutex);
    if (!current)
        current = Load(ShippedFile(), UserFile())._values;
    return Configuration(current);
}

void Configuration::Reload()
{
    // Read before the lock is taken, so callers of Current wait for the pointer swap and not for
    // the disk.
    auto loaded = Load(ShippedFile(), UserFile())._values;
    std::lock_guard lock(currentMutex);
    current = std::move(loaded);
}

bool Configuration::Has(std::string_view key) const { return Find(*_values, key) != nullptr; }

std::optional<std::string> Configuration::GetString(std::string_view key) const
{
    auto value = Find(*_values, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The fallback also replaces a value that is present but not a string.
std::string Configuration::GetString(std::string_view key, std::string fallback) const { return GetString(key).value_or(std::move(fallback)); }

std::optional<std::int64_t> Configuration::GetInteger(std::string_view key) const
{
    auto value = Find(*_values, key);
    // A value written 3.0 is a float to the parser and gives nothing here, whereas GetNumber
    // accepts both 3 and 3.0.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

std::optional<double> Configuration::GetNumber(std::string_view key) const
{
    auto value = Find(*_values, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> Configuration::GetBool(std::string_view key) const
{
    auto value = Find(*_values, key);
    // Nothing is converted: 1 or "true" in the file counts as no value.
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

}
