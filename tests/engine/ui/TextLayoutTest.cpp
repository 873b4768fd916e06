#include <gtest/gtest.h>

#include "engine/platform/Log.h"
#include "engine/ui/Font.h"
#include "engine/ui/TextLayout.h"

namespace engine {
namespace {

Font& Persian() {
    Font* f = Fonts::Load("Font/binama");
    EXPECT_NE(f, nullptr) << "assets folder: " << Fonts::AssetsDirectory();
    return *f;
}

TEST(TextLayoutTest, TheGameFontsLoadByResourcePath) {
    for (const char* path : {"Font/berlin_sans_fb_demi_bold", "Font/binama", "Font/B Homa_0"}) {
        Font* f = Fonts::Load(path);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_NE(f->AtPixelSize(40), nullptr) << path;
        EXPECT_EQ(Fonts::Load(path), f);   // loaded once
    }
    EXPECT_EQ(Fonts::Load("Font/none"), nullptr);
    EXPECT_EQ(Fonts::Load("../Font/binama"), nullptr);
}

// A font known to come after the start is missing without an error until the page says the late
// fonts arrived; one still missing then is an error like any other. Fonts that are there load
// whatever is expected.
TEST(TextLayoutTest, AFontExpectedLaterIsMissingWithoutAnErrorUntilTheFontsArrive) {
    std::vector<std::string> errors;
    Log::SetListener([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::Error) errors.emplace_back(line);
    });
    Fonts::ExpectLater({"Font/later", "Font/binama"});
    struct Case {
        const char* path;
        bool found;
        bool error;
    };
    for (const Case& c : {Case{"Font/later", false, false}, Case{"Font/binama", true, false},
                          Case{"Font/never", false, true}}) {
        SCOPED_TRACE(c.path);
        errors.clear();
        EXPECT_EQ(Fonts::Load(c.path) != nullptr, c.found);
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u);
    }
    // The late fonts came, without this one: asked for again, it is an error now.
    Fonts::ForgetMissing();
    errors.clear();
    EXPECT_EQ(Fonts::Load("Font/later"), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Font not found: Font/later"), std::string::npos);
    Log::SetListener(nullptr);
}

TEST(TextLayoutTest, PersianDigitsReadLeftToRight) {
    Font* numbers = Fonts::Load("Font/B Homa_0");
    ASSERT_NE(numbers, nullptr);
    auto layout = LayoutText(*numbers, 48, "۱۲۵۰", 0, true);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].VisualCodepoints(), U"۱۲۵۰");
    for (auto& run : layout.lines[0].runs) EXPECT_FALSE(run.rightToLeft);
}

TEST(TextLayoutTest, APersianSentenceReadsRightToLeftWithItsQuestionMarkAtTheLeftEdge) {
    const std::u32string logical = U"آیا میخوای از بازی خارج بشی؟";
    auto layout = LayoutText(Persian(), 48, EncodeUtf8(logical), 0, true);
    ASSERT_EQ(layout.lines.size(), 1u);
    const TextLine& line = layout.lines[0];
    EXPECT_TRUE(line.rightToLeft);
    std::u32string visual = line.VisualCodepoints();
    ASSERT_FALSE(visual.empty());
    EXPECT_EQ(visual.front(), U'؟');
    EXPECT_EQ(visual.back(), U'آ');
    // Every glyph cluster lies left of the one before it in reading order.
    int previous = static_cast<int>(logical.size());
    for (auto& run : line.runs)
        for (auto& g : run.glyphs) {
            EXPECT_LE(g.logicalIndex, previous);
            previous = g.logicalIndex;
        }
    EXPECT_EQ(std::u32string(visual.rbegin(), visual.rend()), logical);
}

TEST(TextLayoutTest, NumbersAndLatinInsidePersianKeepTheirOwnOrder) {
    struct Case {
        const char* name;
        std::u32string text;
        std::u32string visual;   // left to right
    };
    const Case cases[] = {
        {"amount first", U"۱۲۵۰ سکه بردی!", U"!یدرب هکس ۱۲۵۰"},
        {"amount inside", U"با ۱۲ یاقوت", U"توقای ۱۲ اب"},
        {"latin word inside", U"بازی PLAY شروع", U"عورش PLAY یزاب"},
        {"english sentence", U"Do you want?", U"Do you want?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = LayoutText(Persian(), 40, EncodeUtf8(c.text), 0, true);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(EncodeUtf8(layout.lines[0].VisualCodepoints()), EncodeUtf8(c.visual));
    }
}

TEST(TextLayoutTest, AGivenParagraphDirectionOrdersTheLineInsteadOfItsFirstLetter) {
    struct Case {
        const char* name;
        std::u32string text;
        ParagraphDirection direction;
        std::u32string visual;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"status, right to left", U"... Downloading Music", ParagraphDirection::RightToLeft, U"Downloading Music ...", true},
        {"status, from its letters", U"... Downloading Music", ParagraphDirection::Auto, U"... Downloading Music", false},
        {"trailing mark, right to left", U"You Won!", ParagraphDirection::RightToLeft, U"!You Won", true},
        {"trailing mark, from its letters", U"You Won!", ParagraphDirection::Auto, U"You Won!", false},
        {"persian, right to left", U"با ۱۲ یاقوت", ParagraphDirection::RightToLeft, U"توقای ۱۲ اب", true},
        {"persian, left to right", U"بله!", ParagraphDirection::LeftToRight, U"هلب!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = LayoutText(Persian(), 40, EncodeUtf8(c.text), 0, true, c.direction);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(EncodeUtf8(layout.lines[0].VisualCodepoints()), EncodeUtf8(c.visual));
        EXPECT_EQ(layout.lines[0].rightToLeft, c.rightToLeft);
    }
    // Without the bidirectional algorithm a direction changes nothing.
    auto plain = LayoutText(Persian(), 40, "... Downloading", 0, false, ParagraphDirection::RightToLeft);
    EXPECT_EQ(EncodeUtf8(plain.lines.at(0).VisualCodepoints()), "... Downloading");
}

TEST(TextLayoutTest, RunsSitSideBySideAcrossTheLine) {
    auto layout = LayoutText(Persian(), 40, "۱۲۵۰ سکه بردی!", 0, true);
    const TextLine& line = layout.lines.at(0);
    ASSERT_GE(line.runs.size(), 2u);
    int x = 0;
    for (auto& run : line.runs) {
        EXPECT_EQ(run.x, x);
        EXPECT_GT(run.width, 0);
        x += run.width;
    }
    EXPECT_EQ(line.width, x);
    EXPECT_FALSE(line.runs.back().rightToLeft);   // the amount is at the right end, left to right
}

TEST(TextLayoutTest, WrappingKeepsLinesWithinTheWidthAndInReadingOrder) {
    const std::string text = "یک چیزی مشکل داره… با پشتیبانی برای اطلاعات بیشتر تماس بگیر";
    auto whole = LayoutText(Persian(), 40, text, 0, true);
    ASSERT_EQ(whole.lines.size(), 1u);
    const int width = whole.width / 2;
    auto wrapped = LayoutText(Persian(), 40, text, width, true);
    ASSERT_GE(wrapped.lines.size(), 2u);
    for (auto& line : wrapped.lines) EXPECT_LE(line.width, width);
    EXPECT_EQ(wrapped.lines[0].logical.substr(0, 2), U"یک");
    EXPECT_EQ(wrapped.height, wrapped.lineHeight * static_cast<int>(wrapped.lines.size()));

    auto lines = LayoutText(Persian(), 40, "بله\nنه", 0, true);
    EXPECT_EQ(lines.lines.size(), 2u);
}

TEST(TextLayoutTest, Utf8RoundTripsAndBrokenBytesAreReplaced) {
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(U"a۱😀")), U"a۱😀");
    EXPECT_EQ(DecodeUtf8("a\xff" "b"), U"a\uFFFDb");
    EXPECT_EQ(DecodeUtf8("\xe2\x82"), U"\uFFFD\uFFFD");
}

} // namespace
} // namespace engine
