#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ROOMPLAYER_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ROOMPLAYER_THREAD_SANITIZER
#endif
#ifdef ROOMPLAYER_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

#ifdef ROOMPLAYER_THREAD_SANITIZER
namespace queuedcall {

// The one mark of every hand-over, as Qt's queue orders every posting before the calls after it.
inline char order;

// The work as it travels: its last copy is made inside the queue, so the mark is set after it and
// taken before the work is read on the receiving thread.
template <class Work> struct MarkedWork {
    Work work;
    explicit MarkedWork(Work w)
        : work(std::move(w))
    {
    }
    MarkedWork(const MarkedWork& other)
        : work(other.work)
    {
        __tsan_release(&order);
    }
    MarkedWork(MarkedWork&& other)
        : work(std::move(other.work))
    {
        __tsan_release(&order);
    }
    // The last copy may be dropped on either thread, after the call ran on the other.
    ~MarkedWork() { __tsan_acquire(&order); }
    void operator()()
    {
        __tsan_acquire(&order);
        work();
        __tsan_release(&order);
    }
};

} // namespace queuedcall
#endif

// Runs `work` on the thread of `context` through Qt's event queue: Qt::QueuedConnection returns at
// once, Qt::BlockingQueuedConnection waits until it has run.
//
// Under ThreadSanitizer the hand-over is marked: Qt guards its event queue with locks of its own
// that the sanitizer cannot see in a Qt built without it, and what the posting thread did before
// posting would look unordered against the call. Other builds pass the work on as it is.
template <class Work>
void QueueCall(QObject* context, Work work, Qt::ConnectionType type = Qt::QueuedConnection)
{
#ifdef ROOMPLAYER_THREAD_SANITIZER
    QMetaObject::invokeMethod(context, queuedcall::MarkedWork<Work>(std::move(work)), type);
    // The work may have run already, and this thread may drop the queue's last reference to it.
    __tsan_acquire(&queuedcall::order);
#else
    QMetaObject::invokeMethod(context, std::move(work), type);
#endif
}

// `work` as it may be handed to another thread through any of Qt's queues (a thread pool's, say):
// under ThreadSanitizer marked like QueueCall's, otherwise as it is.
template <class Work> auto MarkedForHandOver(Work work)
{
#ifdef ROOMPLAYER_THREAD_SANITIZER
    return queuedcall::MarkedWork<Work>(std::move(work));
#else
    return work;
#endif
}
