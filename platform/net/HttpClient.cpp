/*
 * Runs queued requests on worker threads, each job carrying its request, its task source, its
 * handler and a cancellation token. Send queues a job, and a worker performs it and then calls its
 * handler on the worker's own thread. The mutex guards the queue, the list of running tokens and
 * the stop flag; it is released before transfers and handlers run.
 */
#include "platform/net/HttpClient.h"

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/net/Http.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <algorithm>

namespace Platform {

HttpClient::HttpClient(int workerCount)
{
    Http::GlobalInit();
    workerCount = std::max(1, workerCount);
    for (int i = 0; i < workerCount; ++i)
        _workers.emplace_back([this] { Work(); });
}

// The order matters: the flag makes Send refuse new jobs, CancelAll then empties the queue and
// ends running transfers, and only after that can the joins finish soon.
HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    CancelAll();
    _wake.notify_all();
    for (auto& worker : _workers)
        worker.join();
}

HttpClient& HttpClient::Shared()
{
    // Finished handlers post to the main-thread queue; made first, it is destroyed
    // after this client's workers have stopped at exit.
    MainThreadQueue::Main();
    static HttpClient client;
    return client;
}

Task<HttpResponse> HttpClient::Send(HttpRequest request, FinishedHandler onFinished, std::shared_ptr<HttpCancellation> cancellation)
{
    // A request without a token gets its own, so that CancelAll can reach it too.
    Job job { std::move(request), {}, std::move(onFinished), cancellation ? std::move(cancellation) : std::make_shared<HttpCancellation>() };
    // Taken now, because the job is moved into the queue below.
    auto task = job.source.GetTask();
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _queue.push_back(std::move(job));
            _wake.notify_one();
            return task;
        }
    }
    // The client is stopping: the task ends as cancelled and the handler runs on the calling
    // thread.
    job.source.SetCancelled();
    RunFinishedHandler(job);
    return task;
}

void HttpClient::CancelAll()
{
    // The queued jobs are taken out under the lock and finished after it, because a handler that
    // calls Send would otherwise block on the same mutex.
    std::deque<Job> queued;
    {
        std::lock_guard lock(_mutex);
        queued.swap(_queue);
        for (auto& cancellation : _running)
            cancellation->Cancel();
    }
    for (auto& job : queued) {
        job.source.SetCancelled();
        RunFinishedHandler(job);
    }
}

void HttpClient::Work()
{
    // One transfer per worker, used for one job after another.
    HttpTransfer transfer;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
            // Awake with nothing queued means the client is stopping.
            if (_queue.empty())
                return;
            job = std::move(_queue.front());
            _queue.pop_front();
            // Listed under the same lock that took the job from the queue, so CancelAll finds it
            // in one place or the other. If the cancel comes before Perform starts, the token
            // stays cancelled and the transfer ends before it connects.
            _running.push_back(job.cancellation);
        }
        transfer.Perform(job.request, job.source, job.cancellation.get());
        {
            std::lock_guard lock(_mutex);
            std::erase(_running, job.cancellation);
        }
        RunFinishedHandler(job);
    }
}

void HttpClient::RunFinishedHandler(Job& job)
{
    if (!job.onFinished)
        return;
    // An exception leaving a worker thread would end the program, and in CancelAll it would skip
    // the remaining handlers, so it is logged here.
    try {
        job.onFinished(job.source.GetTask());
    } catch (const std::exception& error) {
        Log::Exception("An HTTP completion handler failed for " + job.request.url + ": " + error.what());
    } catch (...) {
        Log::Exception("An HTTP completion handler failed for " + job.request.url);
    }
}

}
