#include "roomcatalog/ParallelRun.h"

#include "roomcatalog/ProgressBar.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

int JobsFor(int asked)
{
    if (asked > 0)
        return asked;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int RunInParallel(int count, int jobs, const std::function<void(int)>& work,
                  const std::function<void(int)>& finished, const std::atomic<bool>& stop,
                  ProgressBar& progress)
{
    std::atomic<int> next{0};
    std::mutex lock;
    std::condition_variable ready;
    std::deque<int> done;
    const int threadCount = std::min(jobs, count);
    int running = threadCount; // under `lock`

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (;;) {
                const int item = next.fetch_add(1);
                if (item >= count || stop.load())
                    break;
                work(item);
                const std::lock_guard<std::mutex> guard(lock);
                done.push_back(item);
                ready.notify_one();
            }
            const std::lock_guard<std::mutex> guard(lock);
            --running;
            ready.notify_one();
        });

    int finishedCount = 0;
    progress.Update(0);
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        ready.wait_for(guard, std::chrono::milliseconds(200),
                       [&] { return !done.empty() || running == 0; });
        std::deque<int> batch;
        batch.swap(done);
        const bool over = running == 0;
        guard.unlock();
        for (const int item : batch) {
            finished(item);
            ++finishedCount;
        }
        progress.Update(finishedCount);
        if (over && batch.empty())
            break;
    }
    for (std::thread& thread : threads)
        thread.join();
    progress.Clear();
    return finishedCount;
}
