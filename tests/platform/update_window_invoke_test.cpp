// Calls invoked from other threads reach the real window's thread in order,
// also behind the About box, and only while the window runs.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_system.h"
#include "scripted_handler.h"
#include "window_driver.h"

namespace {

// What the calls saw, touched on the window's thread only.
struct Arrivals {
    std::vector<int> order;
    int offThread = 0;
    std::thread::id windowThread = std::this_thread::get_id();

    std::function<void()> Call(int number) {
        return [this, number] {
            order.push_back(number);
            offThread += std::this_thread::get_id() != windowThread;
        };
    }
    bool InOrder() const {
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] != static_cast<int>(i)) return false;
        }
        return true;
    }
};

// A thread that invokes count calls, call(i) for each i in order.
template <class Call>
std::thread Sender(platform::IUpdateWindow& dialog, int count, Call call) {
    return std::thread([&dialog, count, call] {
        for (int i = 0; i < count; ++i) dialog.Invoke(call(i));
    });
}

// A real window, what its calls saw, and the thread that sends them.
class UpdateWindowInvoke : public ::testing::Test {
protected:
    ~UpdateWindowInvoke() override {
        if (sender.joinable()) sender.join();
    }

    std::unique_ptr<platform::IModalUpdateWindow> window = platform::MakeUpdateWindow();
    platform::IModalUpdateWindow& dialog = *window;
    Arrivals arrivals;
    std::thread sender;
};

TEST_F(UpdateWindowInvoke, RunsCallsFromAnotherThreadInOrderOnItsOwn) {
    constexpr int kCalls = 3000;
    ScriptedHandler handler(dialog, {
        [&] {
            sender = Sender(dialog, kCalls, [&](int i) { return arrivals.Call(i); });
            return true;
        },
        [&] {
            if (arrivals.order.size() < static_cast<size_t>(kCalls)) return false;
            dialog.PostClose();
            return true;
        },
    });
    EXPECT_EQ(RunModal(dialog), 2);
    if (sender.joinable()) sender.join();
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(arrivals.order.size(), static_cast<size_t>(kCalls));
    EXPECT_TRUE(arrivals.InOrder());
    EXPECT_EQ(arrivals.offThread, 0);
}

// Before the window and after it, a call is dropped at once; those still
// waiting when it closes are dropped with it. Each call holds the token, so
// its use count tells how many calls still exist.
TEST_F(UpdateWindowInvoke, DropsCallsOutsideTheWindowsRun) {
    constexpr int kCalls = 500;
    auto token = std::make_shared<int>(0);
    auto holding = [&](std::function<void()> call) { return [token, call] { call(); }; };

    dialog.Invoke(holding(arrivals.Call(-1)));
    EXPECT_EQ(token.use_count(), 1) << "a call before the window is kept";

    ScriptedHandler handler(dialog, {
        [&] {
            std::thread burst([&] {
                dialog.Invoke(holding([&] { dialog.PostClose(); }));
                for (int i = 0; i < kCalls; ++i) dialog.Invoke(holding(arrivals.Call(i)));
            });
            burst.join();  // all are waiting before the first runs
            return true;
        },
        [] { return false; },  // waits for the run to end
    });
    EXPECT_EQ(RunModal(dialog), 2);
    EXPECT_TRUE(arrivals.InOrder());
    EXPECT_LT(arrivals.order.size(), static_cast<size_t>(kCalls)) << "calls ran after the close";
    EXPECT_EQ(token.use_count(), 1) << "calls left over outlive the window";

    dialog.Invoke(holding(arrivals.Call(-2)));
    EXPECT_EQ(token.use_count(), 1) << "a call after the window is kept";
    EXPECT_TRUE(arrivals.InOrder());
}

// Calls keep arriving while the About box runs its own modal loop.
TEST_F(UpdateWindowInvoke, RunsCallsBehindTheAboutBox) {
    constexpr int kCalls = 100;
    bool aboutOpen = false;
    int whileOpen = 0;
    ScriptedHandler handler(dialog, {
        [] { return UpdateWindowShown() && ChooseAboutItem(); },
        [&] {
            if (!AboutBoxShown()) return false;
            aboutOpen = true;
            sender = Sender(dialog, kCalls, [&](int i) {
                return [&, i] {
                    arrivals.Call(i)();
                    whileOpen += aboutOpen;
                };
            });
            return true;
        },
        [&] {
            if (arrivals.order.size() < static_cast<size_t>(kCalls)) return false;
            return CloseAboutBox("Escape");
        },
        [&] {
            if (aboutOpen) return false;
            dialog.PostClose();
            return true;
        },
    });
    handler.onSysCommand = [&](unsigned) {
        dialog.RunAboutBox();
        aboutOpen = false;
    };
    EXPECT_EQ(RunModal(dialog), 2);
    if (sender.joinable()) sender.join();
    EXPECT_TRUE(handler.Finished());
    EXPECT_TRUE(arrivals.InOrder());
    EXPECT_EQ(whileOpen, kCalls);
}

}  // namespace
