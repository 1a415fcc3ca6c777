// SPDX-License-Identifier: MIT
// The watcher thread and the mapping it sleeps on, inside the test process:
// which words can be slept on, the value the sleep expects, the BBS's wake,
// a BBS that does not wake, stopping, and a status file that shrinks.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <cstring>
#include <string>

#include "lineward/carrier_watcher.h"
#include "lineward/lineward.h"
#include "lineward/tests/fake_bbs.h"
#include "lineward/tests/lineward_runner.h"

namespace {

// Generous limits that only keep a broken watcher from hanging the suite.
constexpr int EVENT_LIMIT_MS = 10000;
constexpr int HOUR_MS = 3600 * 1000;

using test_clock = std::chrono::steady_clock;

long long ms_since(test_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(test_clock::now() - start).count();
}

bool readable_within(int fd, int timeout_ms)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, timeout_ms) == 1;
}

class LinewardWatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(fake_bbs_create(&bbs, dir + "/status.shm", 2 * 4096));
    }
    void TearDown() override { remove_tree(dir); }

    // Opens and maps the word at byte `at` with the carrier present.
    void watch_word(uint32_t at, status_watch* watch)
    {
        address = fake_bbs_address(0, at);
        fake_bbs_set_carrier(&bbs, address, true);
        std::string error;
        ASSERT_TRUE(open_status_watch(bbs.path, address, watch, &error)) << error;
        ASSERT_TRUE(map_status_word(watch));
    }

    std::string dir;
    fake_bbs bbs;
    uint32_t address = 0;
};

TEST_F(LinewardWatcher, EveryWordWithinOneThirtyTwoBitWordIsMapped)
{
    const struct {
        uint32_t at;
        bool mapped;
    } cases[] = {
        {0x410, true}, {0x411, true}, {0x412, true},
        {0x413, false},  // bytes 0x413 and 0x414 lie in two 32-bit words
        {0x0, true}, {0xFFE, true}, {0xFFF, false}, {0x1000, true}, {0x1FFE, true},
    };
    for (const auto& c : cases) {
        status_watch watch;
        std::string error;
        ASSERT_TRUE(open_status_watch(bbs.path, fake_bbs_address(0, c.at), &watch, &error)) << error;
        EXPECT_EQ(map_status_word(&watch), c.mapped) << std::hex << c.at;
        EXPECT_EQ(watch.wait_word != nullptr, c.mapped) << std::hex << c.at;
        // Still read every few milliseconds by the main loop when unmapped.
        EXPECT_NE(read_carrier(&watch), CARRIER_UNKNOWN);
    }
}

TEST_F(LinewardWatcher, TheValueToSleepOnIsTheAlignedWordAsTheMappingHoldsIt)
{
    for (uint32_t at : {0x410u, 0x411u, 0x412u}) {
        SCOPED_TRACE(at);
        status_watch watch;
        watch_word(at, &watch);
        for (size_t i = 0; i < 8; ++i) bbs.map[0x40C + i] = static_cast<unsigned char>(0xA0 + i);
        fake_bbs_set_word(&bbs, address, 0x8123);
        uint32_t value = 0;
        EXPECT_EQ(read_carrier_and_wait_value(&watch, &value), CARRIER_PRESENT);
        uint32_t in_memory = 0;
        memcpy(&in_memory, bbs.map + 0x410, sizeof in_memory);
        EXPECT_EQ(value, in_memory);
        EXPECT_EQ(*watch.wait_word, in_memory);
    }
}

TEST_F(LinewardWatcher, AFileEndingInsideTheThirtyTwoBitWordCountsTheRestAsZero)
{
    // The file ends right after the word at 0x410; bytes 0x412 and 0x413 lie
    // past its end and read as zero in the mapping.
    fake_bbs small;
    ASSERT_TRUE(fake_bbs_create(&small, dir + "/small.shm", 0x412));
    uint32_t at = fake_bbs_address(0, 0x410);
    fake_bbs_set_word(&small, at, 0x8765);
    status_watch watch;
    std::string error;
    ASSERT_TRUE(open_status_watch(small.path, at, &watch, &error)) << error;
    ASSERT_TRUE(map_status_word(&watch));
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(read_carrier_and_wait_value(&watch, &value), CARRIER_PRESENT);
    EXPECT_EQ(value, *watch.wait_word);
    const unsigned char want[4] = {0x65, 0x87, 0, 0};
    EXPECT_EQ(memcmp(&value, want, 4), 0);
}

TEST_F(LinewardWatcher, TheBbssWakeIsNoticedWithoutWaitingForTheFallback)
{
    status_watch watch;
    watch_word(0x412, &watch);
    carrier_watcher watcher;
    ASSERT_TRUE(start_carrier_watcher(&watcher, &watch, HOUR_MS));
    // The neighbour in the same 32-bit word changes and wakes: the watcher
    // reads its own word again and sleeps on.
    bbs.map[0x411] = 0x80;
    fake_bbs_wake(&bbs, fake_bbs_address(0, 0x410));
    fake_bbs_set_word(&bbs, address, 0xFFFF);
    EXPECT_FALSE(readable_within(watcher.event_fd, 100)) << "ended by a change that kept the carrier";

    fake_bbs_set_carrier(&bbs, address, false);  // stores, then wakes
    EXPECT_TRUE(readable_within(watcher.event_fd, EVENT_LIMIT_MS)) << "the wake was not noticed";
    EXPECT_EQ(stop_carrier_watcher(&watcher), WATCHER_CARRIER_LOST);
}

TEST_F(LinewardWatcher, ABbsThatDoesNotWakeIsNoticedWithinTheFallbackInterval)
{
    status_watch watch;
    watch_word(0x410, &watch);
    bbs.wake_waiters = false;
    carrier_watcher watcher;
    ASSERT_TRUE(start_carrier_watcher(&watcher, &watch, LINEWARD_FALLBACK_MS));
    usleep(50 * 1000);  // let it go to sleep first
    auto cleared = test_clock::now();
    fake_bbs_set_carrier(&bbs, address, false);
    ASSERT_TRUE(readable_within(watcher.event_fd, EVENT_LIMIT_MS));
    // The bound is generous: the interval plus time for a loaded machine.
    EXPECT_LT(ms_since(cleared), LINEWARD_FALLBACK_MS + 5000);
    EXPECT_EQ(stop_carrier_watcher(&watcher), WATCHER_CARRIER_LOST);
}

TEST_F(LinewardWatcher, StoppingEndsTheSleepAtOnce)
{
    status_watch watch;
    watch_word(0x410, &watch);
    // A fallback far beyond the test's limit: only the stop's wake can end
    // the sleep in time.
    for (int round = 0; round < 3; ++round) {
        carrier_watcher watcher;
        ASSERT_TRUE(start_carrier_watcher(&watcher, &watch, 60 * 1000));
        if (round > 0) usleep(20 * 1000);  // round 0 stops before it sleeps
        auto asked = test_clock::now();
        EXPECT_EQ(stop_carrier_watcher(&watcher), WATCHER_STOPPED);
        EXPECT_LT(ms_since(asked), 30 * 1000);
        EXPECT_EQ(stop_carrier_watcher(&watcher), WATCHER_STOPPED) << "a second stop";
    }
    {
        carrier_watcher running;
        ASSERT_TRUE(start_carrier_watcher(&running, &watch, 60 * 1000));
        // Its destructor stops and joins it.
    }
    carrier_watcher never_started;
    EXPECT_EQ(stop_carrier_watcher(&never_started), WATCHER_STOPPED);
}

TEST_F(LinewardWatcher, AWatchWithoutMappingDoesNotStart)
{
    status_watch watch;
    std::string error;
    ASSERT_TRUE(open_status_watch(bbs.path, fake_bbs_address(0, 0x413), &watch, &error)) << error;
    EXPECT_FALSE(map_status_word(&watch));
    carrier_watcher watcher;
    EXPECT_FALSE(start_carrier_watcher(&watcher, &watch, LINEWARD_FALLBACK_MS));
    EXPECT_FALSE(start_carrier_watcher(&watcher, nullptr, LINEWARD_FALLBACK_MS));
}

TEST_F(LinewardWatcher, AFileThatShrinksBelowTheWordEndsTheWatcherWithoutACrash)
{
    // Below the word's page (the page leaves the file: the sleep on it is
    // refused rather than faulting), and within the page but below the word.
    for (off_t size : {off_t{100}, off_t{0x1005}}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(ftruncate(bbs.fd, 2 * 4096), 0);
        status_watch watch;
        watch_word(0x1010, &watch);
        carrier_watcher watcher;
        ASSERT_TRUE(start_carrier_watcher(&watcher, &watch, 50));
        usleep(20 * 1000);
        testing::internal::CaptureStderr();
        ASSERT_EQ(ftruncate(bbs.fd, size), 0);
        fake_bbs_wake(&bbs, address);  // fails past the end; the fallback notices
        bool ended = readable_within(watcher.event_fd, EVENT_LIMIT_MS);
        std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        watcher_outcome outcome = stop_carrier_watcher(&watcher);
        EXPECT_TRUE(outcome == WATCHER_READ_FAILED || outcome == WATCHER_WAIT_FAILED) << outcome;
        EXPECT_EQ(said.find("lineward: cannot read the status word"), 0u) << said;
        EXPECT_EQ(said.find("lineward:", 1), std::string::npos) << "reported more than once: " << said;
        EXPECT_EQ(read_carrier(&watch), CARRIER_UNKNOWN);
    }
}

}  // namespace
