/*
 * Checks the window texts from both sides: the ids expanded from the macro list each need a text
 * that is not empty and not shared, and the dialogs' ids must give the strings of the DIALOG_TEXT
 * macros.
 */
#include "res/window_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Keeps the id of each entry and drops its text, so a new entry in the list is tested without a
// change here.
#define VELMORA_TEXT_ID(id, text) res::Text::id,
constexpr res::Text kIds[] = {VELMORA_WINDOW_TEXTS(VELMORA_TEXT_ID)};
#undef VELMORA_TEXT_ID

TEST(WindowTexts, EveryIdHasATextOfItsOwn) {
    std::set<std::string> seen;
    for (const res::Text id : kIds) {
        const std::string text = res::WindowText(id);
        EXPECT_FALSE(text.empty()) << static_cast<int>(id);
        // insert reports false in second when the text is already in the set.
        EXPECT_TRUE(seen.insert(text).second) << static_cast<int>(id) << " repeats " << text;
    }
}

// The Windows resource script reads the same macros: what the GTK dialogs
// show is what the Win32 ones show.
TEST(WindowTexts, TheDialogsTextsAreTheResourceScripts) {
    const struct {
        res::Text id;
        const char* script;
    } rows[] = {
        {res::Text::UpdateCaption, DIALOG_TEXT_UPDATE_CAPTION}, {res::Text::StatusInitial, DIALOG_TEXT_STATUS_INITIAL},
        {res::Text::Heading, DIALOG_TEXT_HEADING},              {res::Text::AboutCaption, DIALOG_TEXT_ABOUT_CAPTION},
        {res::Text::AboutName, DIALOG_TEXT_ABOUT_NAME},         {res::Text::AboutDetail, DIALOG_TEXT_ABOUT_DETAIL},
        {res::Text::AboutOk, DIALOG_TEXT_ABOUT_OK},             {res::Text::AboutMenu, DIALOG_TEXT_ABOUT_MENU},
    };
    for (const auto& row : rows) EXPECT_STREQ(res::WindowText(row.id), row.script) << static_cast<int>(row.id);
}

TEST(WindowTexts, ANumberThatIsNoIdShowsNothing) {
    const int count = static_cast<int>(sizeof kIds / sizeof kIds[0]);
    // Two numbers from the end of the list on and one below it, which holds as long as the ids
    // count up from 0.
    for (const int number : {count, count + 1, -1}) {
        EXPECT_STREQ(res::WindowText(static_cast<res::Text>(number)), "") << number;
    }
}

}  // namespace
