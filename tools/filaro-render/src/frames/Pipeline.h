// The renderer's stages run on their own threads (decoding ahead of the GL thread, encoding behind it),
// joined by bounded channels so that no stage runs ahead by more than a few frames.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound-in/SoundAnalysis.h"

struct AVFrame;

namespace filaro {

// A frame on its way through the renderer.
struct Frame {
    int64_t index = 0;
    double seconds = 0; // host time: after the first frame
    SoundLevels sound;  // of the audio that plays with the frame, when a parameter follows the sound
    // Premultiplied, rows bottom-up as GL holds them: the input picture, then the rendered one; values of
    // the plan's inputBits(), then of its frameBits (16-bit ones in native byte order).
    std::vector<uint8_t> pixels;
    // The rendered picture in the encoder's own format, when the GL thread converted it.
    std::shared_ptr<AVFrame> encoderPicture;
};

// A bounded queue between two threads: the producer waits while it is full, the consumer while it is
// empty.

template <typename T> class Channel {
public:
    explicit Channel(size_t capacity) : capacity_(capacity) {}

    // Waits for room; false once the channel is closed or cancelled (the item is dropped).
    bool push(T&& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return items_.size() < capacity_ || closed_ || cancelled_; });
        if (closed_ || cancelled_)
            return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    // Waits for an item; false once the channel is closed and drained, or cancelled.
    bool pop(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !items_.empty() || closed_ || cancelled_; });
        if (cancelled_ || items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return true;
    }

    // Without waiting: false when full (or closed) / empty.
    bool tryPush(T&& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.size() >= capacity_ || closed_ || cancelled_)
            return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }
    bool tryPop(T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty() || cancelled_)
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return true;
    }

    // No more items: the consumer still gets those queued.
    void close() { setFlag(closed_); }
    // Stop now: both sides give up, queued items are dropped.
    void cancel() { setFlag(cancelled_); }

private:
    void setFlag(bool& flag) {
        std::lock_guard<std::mutex> lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool closed_ = false, cancelled_ = false;
};

// One stage's thread. The body answers its failure message ("" when it succeeded), read after join().
// Whoever may leave a stage early cancels its channels first, so that join() never waits for ever. An
// exception escaping the body ends the stage as well: `onCrash` then cancels what the other stages wait on,
// and the exception's message becomes the stage's failure (crashed()).
class Worker {
public:
    template <typename Body, typename OnCrash>
    Worker(Body body, OnCrash onCrash) : thread_([this, body, onCrash]() mutable { run(body, onCrash); }) {}
    ~Worker() { join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    const std::string& error() const { return error_; }
    bool crashed() const { return crashed_; }

private:
    template <typename Body, typename OnCrash> void run(Body& body, OnCrash& onCrash) {
        try {
            error_ = body();
            return;
        } catch (const std::exception& e) {
            error_ = *e.what() ? e.what() : "an exception without a message";
        } catch (...) {
            error_ = "an exception of unknown type";
        }
        crashed_ = true;
        onCrash();
    }

    std::string error_;
    bool crashed_ = false;
    std::thread thread_;
};

} // namespace filaro
