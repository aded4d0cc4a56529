#include "tables/FileOps.h"

#include <chrono>
#include <thread>

namespace tables {

namespace {
// A scanner's hold lasts tens to hundreds of milliseconds: the first tries come quickly,
// the later ones no more often than twice a second, and after about 5 s the hold is taken
// for one that will not end.
constexpr int kFirstPause = 10;
constexpr int kLongestPause = 500;
constexpr int kTotalWait = 5000;
} // namespace

QList<int> holdPauses() {
    QList<int> pauses;
    int total = 0;
    for (int next = kFirstPause; total < kTotalWait; next = qMin(next * 2, kLongestPause)) {
        const int pause = qMin(next, kTotalWait - total);
        pauses << pause;
        total += pause;
    }
    return pauses;
}

int retryWhileHeld(const std::function<int()>& attempt, const std::function<bool(int)>& isHold,
                   const std::function<void(int)>& pause) {
    static const QList<int> pauses = holdPauses();
    int code = attempt();
    for (const int ms : pauses) {
        if (code == 0 || !isHold(code))
            break;
        if (pause)
            pause(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        code = attempt();
    }
    return code;
}

} // namespace tables
