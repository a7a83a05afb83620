#pragma once
// The target of a request split into its percent-decoded path and query fields.
// In the query, "+" is a plus sign, as in any other part of an address; spaces
// come as "%20".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Server {

struct RequestTarget {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;

    // None when a "%" is not followed by two hexadecimal digits.
    static std::optional<RequestTarget> Parse(std::string_view target);
    // The fields of a form body ("a=1&b=x+y"), where "+" stands for a space and
    // "%2B" for a plus sign; the path stays empty.
    static std::optional<RequestTarget> ParseForm(std::string_view body);
    // The value of a query field, or null when absent.
    const std::string* Field(std::string_view name) const;
};

}
