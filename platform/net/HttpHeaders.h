#pragma once
// An ordered list of HTTP header fields. Names keep the case they were given in and
// are compared without regard to case, as HTTP requires.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields)
        : _fields(fields) { }

    void Add(std::string name, std::string value) { _fields.emplace_back(std::move(name), std::move(value)); }
    // The first field of that name.
    std::optional<std::string_view> Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name).has_value(); }
    void Clear() { _fields.clear(); }

    bool Empty() const { return _fields.empty(); }
    std::size_t Size() const { return _fields.size(); }
    std::vector<Field>::const_iterator begin() const { return _fields.begin(); }
    std::vector<Field>::const_iterator end() const { return _fields.end(); }

    static bool NamesEqual(std::string_view left, std::string_view right);

private:
    std::vector<Field> _fields;
};

}
