// Eight threads tracing through the facade at once: every line they write is
// in the file, whole, once, in its thread's order, each stamped no earlier
// than the one before it, and nothing else is.
#include <stdio.h>

#include <map>
#include <thread>

#include "platform/host/environment.h"
#include "platform/platform.h"
#include "robust.h"
#include "trace/startup.h"
#include "trace/trace.h"

namespace {

using namespace robust;

constexpr int kThreads = 8;
constexpr int kRounds = 1000; // three lines each

// What thread `t` writes in round `i`, without indentation.
std::string expectedMessage(int kind, int t, int i)
{
    char text[128];
    switch (kind) {
    case 0:
        snprintf(text, sizeof text, "[Tache %d] => IN", t);
        break;
    case 1:
        snprintf(text, sizeof text, "tache %d ligne %d : %%s %%n %%999999d", t, i);
        break;
    default:
        snprintf(text, sizeof text, "[Tache %d code retour : 0x%x] <= OUT", t, i);
        break;
    }
    return text;
}

class ThreadsTest : public Tree {};

TEST_F(ThreadsTest, EightThreadsWriteEveryLineWholeAndInOrder)
{
    putConfig(log4crc());
    ASSERT_EQ(platform_set_variable("ALLUSERSPROFILE", allUsers.string().c_str()), 0);
    ASSERT_EQ(platform_set_variable("USERPROFILE", user.string().c_str()), 0);
    traceStartup();
    ASSERT_EQ(g_traceStarted, 1) << "tracing did not start";

    std::map<std::string, int> threadOf; // thread id as traced -> thread number
    std::vector<DWORD> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            ids[static_cast<size_t>(t)] = platform().GetCurrentThreadId();
            for (int i = 0; i < kRounds; ++i) {
                traceEntry(700, "[Tache %d]", t);
                // A value holding conversions is written as it stands.
                traceDebug("tache %d ligne %d : %s", t, i, "%s %n %999999d");
                traceExit(700, "[Tache %d code retour : 0x%hx]", t, static_cast<unsigned short>(i));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    traceStop();
    for (int t = 0; t < kThreads; ++t) {
        char id[16];
        snprintf(id, sizeof id, "%lX", static_cast<unsigned long>(ids[static_cast<size_t>(t)]));
        threadOf[id] = t;
    }
    ASSERT_EQ(threadOf.size(), static_cast<size_t>(kThreads)) << "thread ids are not distinct";

    std::vector<TraceLine> lines;
    std::vector<std::string> torn;
    splitTrace(readFile(tracePath), lines, torn);
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, first: " << torn.front();
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kRounds * 3));

    std::vector<int> next(kThreads, 0); // per thread: the index of its next line
    size_t wrong = 0;
    StampOrder order;
    for (const TraceLine &line : lines) {
        order.see(line);
        auto found = threadOf.find(line.thread);
        if (found == threadOf.end()) {
            ADD_FAILURE() << "line of an unknown thread: " << line.body;
            break;
        }
        int t = found->second;
        int position = next[static_cast<size_t>(t)]++;
        std::string message = line.body.substr(line.body.find_first_not_of('\t'));
        if (message != expectedMessage(position % 3, t, position / 3) && wrong++ < 5)
            ADD_FAILURE() << "thread " << t << " line " << position << ": " << message;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(order.backwards, 0u) << order.first;
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[static_cast<size_t>(t)], kRounds * 3) << "thread " << t;
}

} // namespace
