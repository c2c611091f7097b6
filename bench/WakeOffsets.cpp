// quillfen-bench-wake SHOTS OFFSET_US... [--realtime] [--burst COUNT PERIOD_US]: the baselines
// of the relative-delay figure. For each shot, one thread per offset sleeps until a common
// start plus its offset and notes when it woke; a line per shot gives, for each thread after
// the first, how far its wake-up relative to the first thread's missed the difference of their
// offsets, in microseconds. With --realtime the threads ask for the real-time priority the
// acquisition threads ask for. With --burst each thread goes on waking every PERIOD_US until it
// has woken COUNT times, as a burst of COUNT spectra would wake it, so that the later threads'
// first wake-ups meet a machine as busy as in a shot. This is what the program's delays would
// show with no unit and no USB between the trigger and the threads.

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::int64_t nowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void sleepUntil(std::int64_t nanoseconds) {
    const timespec until{static_cast<time_t>(nanoseconds / 1'000'000'000LL),
                         static_cast<long>(nanoseconds % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: quillfen-bench-wake SHOTS OFFSET_US OFFSET_US... [--realtime] "
                     "[--burst COUNT PERIOD_US]\n");
        return 2;
    }
    const int shots = std::atoi(argv[1]);
    bool realtime = false;
    int burst = 1;
    std::int64_t period = 0;
    std::vector<std::int64_t> offsets;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--realtime") == 0) {
            realtime = true;
        } else if (std::strcmp(argv[i], "--burst") == 0 && i + 2 < argc) {
            burst = std::atoi(argv[i + 1]);
            period = std::atoll(argv[i + 2]) * 1000;
            i += 2;
        } else {
            offsets.push_back(std::atoll(argv[i]) * 1000);
        }
    }
    for (int shot = 0; shot < shots; ++shot) {
        std::vector<std::int64_t> woke(offsets.size());
        const std::int64_t start = nowNanoseconds() + 50'000'000;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            threads.emplace_back([&, i] {
                if (realtime) {
                    sched_param parameters{};
                    parameters.sched_priority = 10;
                    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
                }
                sleepUntil(start + offsets[i]);
                woke[i] = nowNanoseconds();
                for (int k = 1; k < burst; ++k) sleepUntil(start + offsets[i] + k * period);
            });
        for (auto& thread : threads) thread.join();
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            const std::int64_t error = (woke[i] - woke[0]) - (offsets[i] - offsets[0]);
            std::printf("%s%.3f", i > 1 ? " " : "",
                        static_cast<double>(error < 0 ? -error : error) / 1000.0);
        }
        std::printf("\n");
    }
    return 0;
}
