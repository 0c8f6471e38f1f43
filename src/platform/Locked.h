#pragma once
#include <mutex>
#include <utility>

namespace platform {

// A value read and written only under its own lock; readers get copies, so
// a writer on another thread never tears what they hold.
template <class T>
class Locked {
public:
    explicit Locked(T value = T{}) : value_(std::move(value)) {}

    T Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(value);
    }
    // Runs edit(value) under the lock and answers what it answers.
    template <class Edit>
    auto Update(Edit edit) {
        std::lock_guard<std::mutex> lock(mutex_);
        return edit(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace platform
