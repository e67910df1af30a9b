#include "log/log_functions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

#define VELMORA_LOG_FUNCTION_ID(id, name) LogFunction::id,
constexpr LogFunction kIds[] = {VELMORA_LOG_FUNCTIONS(VELMORA_LOG_FUNCTION_ID)};
#undef VELMORA_LOG_FUNCTION_ID

// "[Class::Method:7]": one "::" and no other colon, space or bracket, so the
// line number after the last colon is found again.
TEST(LogFunctions, EveryIdNamesAClassAndAMethodOfItsOwn) {
    std::set<std::string> seen;
    for (const LogFunction id : kIds) {
        const std::string name = LogFunctionName(id);
        const size_t separator = name.find("::");
        ASSERT_NE(separator, std::string::npos) << name;
        EXPECT_GT(separator, 0u) << name;
        EXPECT_LT(separator + 2, name.size()) << name;
        EXPECT_EQ(name.find_first_of(": []", separator + 2), std::string::npos) << name;
        EXPECT_EQ(name.find_first_of(" []"), std::string::npos) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " repeats";
    }
}

TEST(LogFunctions, ANumberThatIsNoIdIsNamedAsUnknown) {
    const int count = static_cast<int>(sizeof kIds / sizeof kIds[0]);
    for (const int number : {count, count + 1, -1}) {
        EXPECT_STREQ(LogFunctionName(static_cast<LogFunction>(number)), "?") << number;
    }
}

}  // namespace
