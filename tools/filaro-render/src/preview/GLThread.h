// The one thread that holds the preview's GL context: the plug-in is driven from one thread at a time, as
// hosts drive it, while the server answers requests on many. Work is handed over and waited for.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace filaro {

class GLThread {
public:
    GLThread() : thread_([this] { serve(); }) {}
    ~GLThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        waiting_.notify_all();
        thread_.join();
    }
    GLThread(const GLThread&) = delete;
    GLThread& operator=(const GLThread&) = delete;

    // Runs `work` on the GL thread after the work handed over before it; answers its result or throws
    // what it threw.
    template <typename Work> auto run(Work work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back([&task] { task(); });
        }
        waiting_.notify_all();
        return result.get();
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            waiting_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            std::function<void()> next = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            next();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable waiting_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace filaro
