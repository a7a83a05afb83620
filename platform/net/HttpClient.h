#pragma once
// Runs HTTP requests on a small pool of worker threads of its own.
//
// Send returns at once; the task ends on a worker thread, where the optional
// onFinished handler also runs (to post the result to the main thread, for one).
// Streams do not use the pool: see HttpStream. Destroying a client cancels what it
// is running and ends queued requests as cancelled.
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

class HttpCancellation;

class HttpClient {
public:
    using FinishedHandler = std::function<void(const Task<HttpResponse>& task)>;

    explicit HttpClient(int workerCount = 4);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The client for code that needs no pool of its own.
    static HttpClient& Shared();

    Task<HttpResponse> Send(HttpRequest request, FinishedHandler onFinished = {},
        std::shared_ptr<HttpCancellation> cancellation = {});
    // Cancels every queued and running request.
    void CancelAll();

    int WorkerCount() const { return static_cast<int>(_workers.size()); }

private:
    struct Job {
        HttpRequest request;
        TaskSource<HttpResponse> source;
        FinishedHandler onFinished;
        std::shared_ptr<HttpCancellation> cancellation;
    };

    void Work();
    static void RunFinishedHandler(Job& job);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _queue;
    std::vector<std::shared_ptr<HttpCancellation>> _running;
    bool _stopping { false };
    std::vector<std::thread> _workers;
};

}
