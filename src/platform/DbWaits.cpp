/*
 * Bounds and interrupts the client library's waits on the server. RouteSessionWaits makes the
 * library call WaitOnSocket whenever it would block, and that polls the socket together with the
 * program-end and watched cancellations. The innermost DbWaitScope of the calling thread supplies
 * the deadline and records why a wait was cut short, so the caller can tell a timeout from a
 * cancellation. Scopes and watches are kept per thread and must end in the reverse order of their
 * making.
 */
#include "platform/DbWaits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mysql.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

thread_local DbWaitScope* currentScope = nullptr;
thread_local const DbCancellation* watchedCancellation = nullptr;

// The client library's type of wait function.
int WaitForLibrary(my_socket socket, my_bool forReading, int timeoutMs)
{
    return DbWaitScope::WaitOnSocket(socket, forReading != 0, timeoutMs);
}

bool Readable(const pollfd& entry)
{
    return (entry.revents & POLLIN) != 0;
}

} // namespace

void RouteSessionWaits(MYSQL* mysql)
{
    // Made before any session exists, so that a signal handler only ever finds it made.
    ProgramEndCancellation();
    mysql_optionsv(mysql, MARIADB_OPT_IO_WAIT, &WaitForLibrary);
}

DbCancellation::DbCancellation()
    : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DbCancellation::~DbCancellation()
{
    if (fd_ >= 0)
        close(fd_);
}

void DbCancellation::Give()
{
    // The counter stays above zero: every poll of the descriptor finds it readable.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void DbCancellation::Withdraw()
{
    std::uint64_t count = 0;
    // One read takes the whole count back to zero, however often Give was called; with nothing
    // given it returns at once, the descriptor being non-blocking.
    [[maybe_unused]] const ssize_t taken = read(fd_, &count, sizeof count);
}

bool DbCancellation::Given() const
{
    pollfd entry{fd_, POLLIN, 0};
    // Polling with no wait leaves the counter untouched, so asking does not use the cancellation
    // up.
    return poll(&entry, 1, 0) > 0 && Readable(entry);
}

DbCancellation& ProgramEndCancellation()
{
    static DbCancellation programEnd;
    return programEnd;
}

bool DbCallsCancelled()
{
    return ProgramEndCancellation().Given() ||
           (watchedCancellation && watchedCancellation->Given());
}

WatchedDbCancellation::WatchedDbCancellation(const DbCancellation& cancellation)
    : previous_(watchedCancellation)
{
    // Only the address is kept, so the cancellation must outlive this watch.
    watchedCancellation = &cancellation;
}

WatchedDbCancellation::~WatchedDbCancellation()
{
    watchedCancellation = previous_;
}

DbWaitScope::DbWaitScope(int seconds)
    : previous_(currentScope)
    , deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds))
    , bounded_(seconds > 0)
{
    currentScope = this;
}

DbWaitScope::~DbWaitScope()
{
    currentScope = previous_;
}

int DbWaitScope::WaitOnSocket(int socket, bool forReading, int libraryTimeoutMs)
{
    using Clock = std::chrono::steady_clock;
    DbWaitScope* scope = currentScope;
    Clock::time_point end = Clock::time_point::max();
    if (libraryTimeoutMs > 0)
        end = Clock::now() + std::chrono::milliseconds(libraryTimeoutMs);
    // The earlier of the library's limit and the scope's deadline ends the wait; an enclosing
    // scope's deadline is not consulted.
    if (scope && scope->bounded_ && scope->deadline_ < end)
        end = scope->deadline_;

    // poll ignores a negative descriptor, so -1 leaves the third place idle when nothing is
    // watched.
    pollfd entries[3] = {{socket, short(forReading ? POLLIN : POLLOUT), 0},
                         {ProgramEndCancellation().Descriptor(), POLLIN, 0},
                         {watchedCancellation ? watchedCancellation->Descriptor() : -1, POLLIN, 0}};
    for (;;) {
        int waitMs = -1;
        if (end != Clock::time_point::max()) {
            // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            waitMs = int(std::clamp<long long>(left, 0, INT_MAX));
        }
        const int ready = poll(entries, 3, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        // Looked at before the socket, so a cancellation wins even when data has arrived too.
        if (Readable(entries[1]) || Readable(entries[2])) {
            if (scope)
                scope->cancelled_ = true;
            errno = ECANCELED;
            return -1;
        }
        if (ready > 0)
            return ready;
        if (Clock::now() < end)
            continue;
        // Running into the library's own limit alone does not mark the scope as timed out.
        if (scope && scope->bounded_ && Clock::now() >= scope->deadline_)
            scope->timedOut_ = true;
        errno = ETIMEDOUT;
        return 0;
    }
}
