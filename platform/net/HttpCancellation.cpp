/*
 * Links a cancel request to the transfer attached at that moment, under one mutex. A cancel
 * therefore either makes Attach refuse or finds the transfer, and Detach waits until a shutdown in
 * progress is done.
 */
#include "platform/net/HttpCancellation.h"

#include "platform/net/HttpTransfer.h"

namespace Platform {

void HttpCancellation::Cancel()
{
    std::lock_guard lock(_mutex);
    _cancelled.store(true, std::memory_order_release);
    if (_transfer)
        _transfer->ShutDownSockets();
}

bool HttpCancellation::Attach(HttpTransfer* transfer)
{
    std::lock_guard lock(_mutex);
    if (IsCancelled())
        return false;
    _transfer = transfer;
    return true;
}

void HttpCancellation::Detach()
{
    std::lock_guard lock(_mutex);
    _transfer = nullptr;
}

}
