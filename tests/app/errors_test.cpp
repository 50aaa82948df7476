/*
 * Checks two layers of error handling together: StrToInt turns text into an int or throws
 * ConvertError, and runGuarded stops a throwing handler and shows its message. The second test
 * feeds a conversion error through the guard, so the wording checked in the first reaches the user
 * after "Error: ".
 */
#include "platform/errors.h"
#include "platform/guarded.h"
#include "support/scriptedprompts.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(StrToInt, ReadsWholeNumbersAndRefusesTheRest) {
    // Leading blanks are allowed and "$" or "0x" marks hexadecimal, so "$FF" is 255.
    const struct {
        const char* text;
        int value;
    } good[] = {{"0", 0},
                {"1024", 1024},
                {"  42", 42},
                {"-7", -7},
                {"+5", 5},
                {"$FF", 255},
                {"0x10", 16},
                {"2147483647", 2147483647},
                {"-2147483648", -2147483647 - 1}};
    for (const auto& g : good)
        EXPECT_EQ(StrToInt(QString::fromLatin1(g.text)), g.value) << g.text;

    // Trailing blanks and prefixes without digits are refused; 2147483648 is one more than an int
    // holds.
    for (const char* bad : {"", " ", "12 ", "1.5", "abc", "12kB", "2147483648", "-", "$", "0x"}) {
        try {
            StrToInt(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(bad)));
        }
    }
}

TEST(HandlerGuard, ShowsTheErrorSkipsTheRestAndGoesOn) {
    test::InstalledScriptedPrompts prompts;
    bool restRan = false;
    const bool ok = runGuarded([&] {
        StrToInt(QStringLiteral("12x"));
        restRan = true;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(restRan);
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{QStringLiteral("Error: '12x' is not a valid integer value")});
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].message.icon, MessageIcon::Error);

    // Any standard exception is shown the same way; a handler without one runs to its end.
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("disk on fire"); }));
    EXPECT_TRUE(runGuarded([&] { restRan = true; }));
    EXPECT_TRUE(restRan);
    // One message for each throwing handler; the one that succeeded added none.
    EXPECT_EQ(prompts.messageTexts().size(), 2);
    EXPECT_EQ(prompts.messageTexts().last(), QStringLiteral("Error: disk on fire"));
}
