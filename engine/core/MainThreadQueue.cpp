#include "engine/core/MainThreadQueue.h"

namespace ve {

MainThreadQueue* MainThreadQueue::getInstance() {
    // Never destroyed: worker threads may still post while the process exits.
    static MainThreadQueue* q = new MainThreadQueue();
    return q;
}

void MainThreadQueue::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

size_t MainThreadQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& t : batch) t();
    return batch.size();
}

}  // namespace ve
