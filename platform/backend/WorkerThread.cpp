/*
 * Runs posted work one item at a time, in posting order, on a thread of its own. The object and
 * the thread share State, whose mutex guards the queue and the stop flag. The destructor sets the
 * flag, but Run leaves only when the queue is empty too, so work already queued still runs.
 */
#include "platform/backend/WorkerThread.h"

#include "platform/core/Log.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace Platform {

struct WorkerThread::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping { false };

    void Run()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return;
                // Taken out under the lock but run outside it, so the work can itself call Post
                // without a deadlock.
                work = std::move(queue.front());
                queue.pop_front();
            }
            // An exception that left the thread's function would end the process.
            try {
                work();
            } catch (const std::exception& exception) {
                Log::Exception("Work on the thread " + name + " threw: " + exception.what());
            } catch (...) {
                Log::Exception("Work on the thread " + name + " threw.");
            }
        }
    }
};

WorkerThread::WorkerThread(std::string name)
    : _state(std::make_shared<State>())
{
    _state->name = std::move(name);
    // Capturing the shared state and not this lets a detached thread outlive the object.
    _thread = std::thread([state = _state] { state->Run(); });
    // Linux allows thread names of 15 bytes plus the terminator and rejects longer ones.
    pthread_setname_np(_thread.native_handle(), _state->name.substr(0, 15).c_str());
}

WorkerThread::~WorkerThread()
{
    {
        std::lock_guard lock(_state->mutex);
        _state->stopping = true;
    }
    _state->wake.notify_all();
    if (IsCurrent()) {
        // The last owner let go from inside the thread's own work: the thread holds
        // its state and ends by itself once the queue is empty.
        _thread.detach();
        return;
    }
    _thread.join();
}

void WorkerThread::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(_state->mutex);
        _state->queue.push_back(std::move(work));
    }
    _state->wake.notify_one();
}

}
