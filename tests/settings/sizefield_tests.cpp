// Sizes typed in kilobytes reach the engine as 64-bit byte counts through the program's one
// conversion, which refuses a text that holds no whole number.

#include "platform/errors.h"
#include "zip/engine/zipengine.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(SizeField, TextWithoutAWholeNumberRaisesTheConversionError) {
    for (const char* text : {"12x", "", "1.5", "kb"}) {
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

TEST(SizeField, TwoGigabytesAndMoreReachTheEngineUnwrapped) {
    ZipEngine engine;
    engine.MaxSizeToProcess = int64_t(StrToInt(QStringLiteral("2097152"))) * 1024;
    engine.MinSizeToProcess = int64_t(StrToInt(QStringLiteral("2147483647"))) * 1024;
    EXPECT_EQ(engine.MaxSizeToProcess, int64_t(2147483648));
    EXPECT_EQ(engine.MinSizeToProcess, int64_t(2199023254528));
}
