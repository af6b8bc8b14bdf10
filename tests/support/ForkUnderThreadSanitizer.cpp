// Linked into every test program: how its child processes start under ThreadSanitizer (see
// below). Empty in other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZER_BUILD
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(THREAD_SANITIZER_BUILD)
#include <cstdarg>
#include <sched.h>

// Under ThreadSanitizer QProcess starts its children as forks. Qt starts them vfork-style (the
// child shares the parent's memory until it runs the program), and the sanitizer's handling of a
// new process then runs on the parent's own bookkeeping: it stops on a failed check, or leaves the
// starting thread blind to its own locks so that every later exchange with another thread is
// reported. A plain fork keeps the two apart; the child still only runs the program.
extern "C" int __interceptor_clone(int (*body)(void*), void* stack, int flags, void* argument, ...);

extern "C" int clone(int (*body)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (!(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(body, stack, flags, argument, parentTid, tls, childTid);
}
#endif
