#pragma once

#include <deque>
#include <mutex>
#include <utility>

// Items that any thread hands to one consumer in batches: the item that finds the queue empty
// starts a batch, and its caller asks for one hand-over; the hand-over takes the whole batch, in
// the order the items came. Safe from any thread.
template <class Item> class BatchQueue {
public:
    // True when this item starts a batch (no hand-over is pending for the queue yet).
    bool Push(Item item)
    {
        const std::lock_guard guard(lock_);
        const bool startsBatch = items_.empty();
        items_.push_back(std::move(item));
        return startsBatch;
    }

    std::deque<Item> TakeAll()
    {
        std::deque<Item> taken;
        const std::lock_guard guard(lock_);
        taken.swap(items_);
        return taken;
    }

private:
    std::mutex lock_;
    std::deque<Item> items_;
};
