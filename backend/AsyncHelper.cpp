/*
 * Forwards tasks without a result to the template; naming void keeps the call from choosing this
 * overload again.
 */
#include "backend/AsyncHelper.h"

namespace ZELK {

void AsyncHelper::RunAsyncTask(Platform::Task<> task, std::function<void(Platform::Task<>)> continueWith)
{
    RunAsyncTask<void>(std::move(task), std::move(continueWith));
}

}
