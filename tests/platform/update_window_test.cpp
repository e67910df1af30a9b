// The update window's contract (platform/window_system.h), checked against
// this OS's real window: its timers, how its run ends, the status text's
// length, resizing, the About box, and the catch on its thread. What the
// user does and what is drawn goes through window_driver.h.

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window_system.h"
#include "res/resource.h"
#include "scripted_handler.h"
#include "window_driver.h"

namespace {

std::unique_ptr<platform::IModalUpdateWindow> NewWindow() { return platform::MakeUpdateWindow(); }

TEST(UpdateWindow, KeepsTheStatusTextsByteLength) {
    auto dialog = NewWindow();
    EXPECT_EQ(dialog->GetStatusTextLength(), 6) << "\"Static\" until a text is set";
    dialog->SetStatusText("설치 준비 중 입니다.");  // CP949: two bytes a syllable
    EXPECT_EQ(dialog->GetStatusTextLength(), static_cast<int>(strlen("설치 준비 중 입니다.")));
    dialog->SetStatusText("");
    EXPECT_EQ(dialog->GetStatusTextLength(), 0);
}

// A close posted from a tick waits until the tick is over, and no tick
// follows it, even one that is already due.
TEST(UpdateWindow, CloseFromATickEndsTheRunAfterThatTick) {
    auto dialog = NewWindow();
    int ticksAfterClose = 0;
    bool closed = false;
    bool openAfterPost = false;
    ScriptedHandler handler(*dialog, {
        [] { return true; },
        [&] {
            if (closed) {
                ++ticksAfterClose;
                return false;
            }
            dialog->PostClose();
            dialog->PostClose();  // asked twice, closed once
            openAfterPost = UpdateWindowOpen();
            dialog->SetTimer(ScriptedHandler::kScriptTimer, 0);
            WaitUntilTickDue(ScriptedHandler::kScriptTimer);
            closed = true;
            return false;  // keeps the script timer armed
        },
    });
    EXPECT_EQ(RunModal(*dialog), res::IDCANCEL);
    EXPECT_TRUE(openAfterPost);
    EXPECT_EQ(ticksAfterClose, 0);
    EXPECT_EQ(handler.Ticks(), 2);
}

// Like a window timer, a timer fires until it is killed, also from another
// timer's tick; arming it again restarts it.
TEST(UpdateWindow, TimerTicksUntilKilled) {
    constexpr unsigned kOther = 5;
    auto dialog = NewWindow();
    int otherTicks = 0;
    int ticksWhenKilled = -1;
    int quietTicks = 0;
    ScriptedHandler handler(*dialog, {
        [&] {
            dialog->SetTimer(kOther, 10);
            dialog->SetTimer(kOther, 10);  // restarts it: still one timer
            return true;
        },
        [&] {
            if (otherTicks < 3) return false;
            dialog->KillTimer(kOther);
            dialog->KillTimer(kOther);  // killing a dead timer does nothing
            ticksWhenKilled = otherTicks;
            return true;
        },
        [&] {
            if (++quietTicks < 4) return false;
            dialog->PostClose();
            return true;
        },
    });
    handler.onTimer = [&](unsigned id) { otherTicks += id == kOther; };
    EXPECT_EQ(RunModal(*dialog), res::IDCANCEL);
    EXPECT_GE(ticksWhenKilled, 3);
    EXPECT_EQ(otherTicks, ticksWhenKilled);
}

class UpdateWindowEnding : public ::testing::TestWithParam<Ending> {};

// A script step: once the window shows, the ending is sent.
ScriptedHandler::Action SendWhenShown(const Ending& ending) {
    return [&ending] { return UpdateWindowShown() && SendEnding(ending); };
}

TEST_P(UpdateWindowEnding, EndsTheModalRun) {
    const Ending& ending = GetParam();
    auto dialog = NewWindow();
    ScriptedHandler handler(*dialog, {
        SendWhenShown(ending),
        [] { return false; },  // waits for the run to end
    });
    EXPECT_EQ(RunModal(*dialog), ending.result);
    EXPECT_EQ(handler.closeRequests, 1);
}

// A handler that is not ready keeps the window open; its PostClose later
// ends the run with the result the user asked for.
TEST_P(UpdateWindowEnding, WaitsForTheHandlerThatPutsTheCloseOff) {
    const Ending& ending = GetParam();
    auto dialog = NewWindow();
    int ticksOpen = 0;
    ScriptedHandler handler(*dialog, {
        SendWhenShown(ending),
        [&] {
            if (handler.closeRequests == 0) return false;
            if (++ticksOpen < 3) return false;
            EXPECT_TRUE(UpdateWindowOpen()) << "closed although put off";
            dialog->PostClose();
            return true;
        },
        [] { return false; },
    });
    handler.onCloseRequest = [] { return false; };
    EXPECT_EQ(RunModal(*dialog), ending.result);
    EXPECT_EQ(handler.closeRequests, 1);
    EXPECT_EQ(ticksOpen, 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, UpdateWindowEnding, ::testing::ValuesIn(UserEndings()),
                         [](const ::testing::TestParamInfo<Ending>& row) {
                             return std::string(row.param.name);
                         });

// Dialog 102 has no layout rules: another window size leaves every control
// where it was. The window gets no smaller than the dialog, so nothing is
// cut off.
TEST(UpdateWindow, ResizingMovesNoControl) {
    auto dialog = NewWindow();
    std::vector<ScriptedHandler::Action> script = {UpdateWindowShown};
    for (const Resize& resize : UserResizes()) {
        script.push_back([resize] {
            ResizeUpdateWindow(resize.width, resize.height);
            return true;
        });
        int settled = 0;
        script.push_back([resize, settled]() mutable {
            // The system may take the new size a moment later; it holds for a few ticks.
            if (ShownSize() != resize.got || ++settled < 3) return false;
            SCOPED_TRACE(std::to_string(resize.width) + "x" + std::to_string(resize.height));
            ExpectDialog102Places();
            return true;
        });
    }
    script.push_back([&] {
        SaveWindowPicture("update_window_resized.png");
        dialog->PostClose();
        return true;
    });
    ScriptedHandler handler(*dialog, std::move(script));
    EXPECT_EQ(RunModal(*dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
}

class UpdateWindowAboutBox : public ::testing::TestWithParam<std::string> {};

// The About item reaches the handler, whose About box runs over the window;
// three ticks pass behind it before it is closed, and the window is usable
// again.
TEST_P(UpdateWindowAboutBox, OpensFromTheMenuAndClosesWhileTimersTick) {
    const std::string& way = GetParam();
    auto dialog = NewWindow();
    int ticksWhenOpened = -1;
    bool aboutReturned = false;
    ScriptedHandler* self = nullptr;
    ScriptedHandler handler(*dialog, {
        [] { return UpdateWindowShown() && ChooseAboutItem(); },
        [&] {
            if (!AboutBoxShown()) return false;
            if (ticksWhenOpened < 0) {
                ticksWhenOpened = self->Ticks();
                ExpectAboutBoxOverTheWindow();
            }
            if (self->Ticks() < ticksWhenOpened + 3) return false;
            return CloseAboutBox(way);
        },
        [&] {
            if (!aboutReturned) return false;
            EXPECT_FALSE(AboutBoxShown());
            ExpectWindowBackFromTheAboutBox();
            dialog->PostClose();
            return true;
        },
    });
    self = &handler;
    handler.onSysCommand = [&](unsigned id) {
        if (id != res::IDM_ABOUTBOX) return;
        dialog->RunAboutBox();
        aboutReturned = true;
    };
    EXPECT_EQ(RunModal(*dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(handler.sysCommands, std::vector<unsigned>{res::IDM_ABOUTBOX});
}

INSTANTIATE_TEST_SUITE_P(Ways, UpdateWindowAboutBox, ::testing::ValuesIn(AboutBoxCloses()),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

// What a tick, a command or an invoked call throws is the handler's to show;
// it never unwinds through the window system, and the window runs on.
TEST(UpdateWindow, HandsWhatItsThreadThrowsToTheHandler) {
    constexpr unsigned kThrowing = 7;
    auto dialog = NewWindow();
    std::vector<std::string> caught;
    int ticksAfter = 0;
    ScriptedHandler handler(*dialog, {
        [&] {
            dialog->SetTimer(kThrowing, 10);
            return true;
        },
        [&] {
            if (caught.size() < 1) return false;
            dialog->Invoke([] { throw 42; });
            return true;
        },
        [&] { return UpdateWindowShown() && ChooseAboutItem(); },
        [&] {
            if (caught.size() < 3 || ++ticksAfter < 3) return false;
            dialog->PostClose();
            return true;
        },
    });
    handler.onTimer = [&](unsigned id) {
        if (id != kThrowing) return;
        dialog->KillTimer(kThrowing);
        throw std::runtime_error("disk on fire");
    };
    handler.onSysCommand = [](unsigned) { throw std::bad_alloc(); };
    handler.onUncaught = [&](std::exception_ptr exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            caught.push_back(e.what());
        } catch (...) {
            caught.push_back("not a std::exception");
        }
    };
    EXPECT_EQ(RunModal(*dialog), res::IDCANCEL);
    EXPECT_TRUE(handler.Finished());
    EXPECT_EQ(caught, (std::vector<std::string>{"disk on fire", "not a std::exception", "std::bad_alloc"}));
}

}  // namespace
