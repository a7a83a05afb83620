#pragma once
// One thread that runs posted work in order. The destructor runs what is still
// queued and joins the thread, so work posted before it never gets lost.
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Platform {

class WorkerThread {
public:
    explicit WorkerThread(std::string name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void Post(std::function<void()> work);
    bool IsCurrent() const { return std::this_thread::get_id() == _thread.get_id(); }

private:
    struct State;

    std::shared_ptr<State> _state;
    std::thread _thread;
};

}
