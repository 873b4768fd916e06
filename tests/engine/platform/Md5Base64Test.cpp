#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "engine/platform/Base64.h"
#include "engine/platform/Files.h"
#include "engine/platform/Md5.h"

namespace engine {
namespace {

struct Md5Case {
    std::string input;
    const char* hex;
};
// RFC 1321, appendix A.5.
const Md5Case kMd5[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, KnownDigestsOfBytesAndFiles) {
    testing::TempFolder folder;
    for (const Md5Case& c : kMd5) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Md5::HexOf(c.input), c.hex);
        EXPECT_EQ(Md5::ToHex(Md5::Of(c.input)), c.hex);
        ASSERT_TRUE(Files::WriteAll(folder / "song.mp3", c.input));
        EXPECT_EQ(Md5::HexOfFile(folder / "song.mp3"), c.hex);
        EXPECT_EQ(Md5::OfFile(folder / "song.mp3"), Md5::Of(c.input));
    }
}

TEST(Md5, LargeFileMatchesItsBytes) {
    testing::TempFolder folder;
    std::string bytes;
    for (unsigned i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7919u % 251u);
    ASSERT_TRUE(Files::WriteAll(folder / "big.bin", bytes));
    EXPECT_EQ(Md5::HexOfFile(folder / "big.bin"), Md5::HexOf(bytes));
    EXPECT_EQ(Md5::HexOfFile(folder / "missing.bin"), std::nullopt);
}

struct Base64Case {
    std::string bytes;
    const char* text;
};
// RFC 4648, section 10, and bytes outside ASCII.
const Base64Case kBase64[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\x00\xfe", 4), "+/8A/g=="},
};

TEST(Base64, KnownVectorsBothWays) {
    for (const Base64Case& c : kBase64) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64::Encode(c.bytes), c.text);
        EXPECT_EQ(Base64::Decode(c.text), c.bytes);
    }
}

TEST(Base64, Md5DigestIs24Characters) {
    Md5::Digest digest = Md5::Of("abc");
    std::string text = Base64::Encode(digest.data(), digest.size());
    EXPECT_EQ(text, "kAFQmDzST7DWlj99KOF/cg==");
    auto back = Base64::Decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

TEST(Base64, InvalidTextIsRejected) {
    const char* invalid[] = {
        "Zg",         // not a multiple of four
        "Zg=",        // short padding
        "Zm9v YmFy",  // whitespace
        "Zm9v\nYmFy",
        "Zm9vYmF*",   // outside the alphabet
        "Zm-_",       // URL-safe alphabet
        "Zg==Zm9v",   // padding before the end
        "Z===",       // too much padding
        "====",
        "Zh==",       // unused bits set
        "Zm9=",
    };
    for (const char* text : invalid) EXPECT_EQ(Base64::Decode(text), std::nullopt) << text;
}

} // namespace
} // namespace engine
