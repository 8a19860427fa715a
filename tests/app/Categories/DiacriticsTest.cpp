/*
 * Checks that stripDiacritics reduces marked and special Latin letters to plain ones, leaves the
 * other scripts and signs tried here alone, and works on more than one thread.
 */
#include "app/Categories/Diacritics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(DiacriticsTest, LatinLettersLoseTheirMarks)
{
    struct Case {
        const char* text;
        const char* stripped;
    };
    // Ł, Ø, ß and Æ have no Unicode decomposition, so dropping combining marks alone would not
    // pass. ß and Æ also grow to two letters, so the result can have more characters than the
    // input.
    for (const Case& c : {
             Case { "Émile", "Emile" },
             Case { "E\xCC\x81mile", "Emile" },  // E and a combining acute
             Case { "Łukasz", "Lukasz" },
             Case { "Øystein", "Oystein" },
             Case { "Ångström", "Angstrom" },
             Case { "Dvořák", "Dvorak" },
             Case { "Straße", "Strasse" },
             Case { "Æsir", "AEsir" },
             Case { "ＡＢ", "AB" },
             Case { "李Ö", "李O" },  // only the Latin letter changes
             Case { "plain ASCII 123", "plain ASCII 123" },
             Case { "", "" },
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stripDiacritics(c.text), c.stripped);
    }
}

TEST(DiacriticsTest, OtherScriptsAndSignsStay)
{
    for (const char* text : { "张三", "Иван", "“q”", "#同事", "😀" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stripDiacritics(text), text);
    }
}

TEST(DiacriticsTest, EachThreadGetsItsOwnTransform)
{
    std::string fromThread;
    std::thread worker([&] { fromThread = stripDiacritics("Łódź"); });
    // The join makes fromThread readable here, and the last check then runs after the worker's
    // thread has ended.
    worker.join();
    EXPECT_EQ(fromThread, "Lodz");
    EXPECT_EQ(stripDiacritics("Łódź"), "Lodz");
}

}  // namespace
