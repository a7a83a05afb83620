/*
 * Builds one warning from the class, method, place and reason of a refusal, cutting the place to
 * 200 bytes so that a long one cannot swell the log.
 */
#include "server/http/RefusalLog.h"

#include "platform/core/Log.h"

#include <string>

namespace Server {

void RefusalLog::Refused(std::string_view requestClass, std::string_view method, std::string_view where, std::string_view reason)
{
    std::string line = "Refused ";
    line.append(requestClass).append(" request ").append(method).append(" ").append(where.substr(0, 200)).append(": ").append(reason);
    Platform::Log::Warning(line);
}

}
