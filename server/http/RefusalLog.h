#pragma once
// One log line per refused request, naming its class and location but never a
// token, a password or a query string.
#include <string_view>

namespace Server {

class RefusalLog {
public:
    static void Refused(std::string_view requestClass, std::string_view method, std::string_view where, std::string_view reason);
};

}
