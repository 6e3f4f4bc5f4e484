// String-table blocks and text resources.
#include <gtest/gtest.h>

#include "PeBuilder.h"
#include "pe/StringTable.h"

using namespace petest;
using pe::Bytes;

namespace {

// Entries 0, 2 and 5 hold text; the rest are empty.
Bytes GappedBlockBytes() {
    Bytes b;
    auto entry = [&](std::u16string_view text) {
        Put16(b, b.size(), uint16_t(text.size()));
        Bytes t = Utf16(text);
        b.insert(b.end(), t.begin(), t.end());
    };
    for (int i = 0; i < 16; ++i) entry(i == 0 ? u"zero" : i == 2 ? u"two" : i == 5 ? u"f\u00FCnf" : u"");
    return b;
}

TEST(StringTable, BlockWithGapsReadsEntriesInPlace) {
    pe::StringBlock block = pe::ReadStringBlock(GappedBlockBytes());
    EXPECT_EQ(block[0], u"zero");
    EXPECT_EQ(block[2], u"two");
    EXPECT_EQ(block[5], u"f\u00FCnf");
    for (int i : {1, 3, 4, 6, 15}) EXPECT_TRUE(block[i].empty()) << i;
    EXPECT_EQ(pe::WriteStringBlock(block), GappedBlockBytes());
}

TEST(StringTable, IdsAndBlocksFollowTheSixteenPerBlockRule) {
    EXPECT_EQ(pe::StringBlockOf(0), 1u);
    EXPECT_EQ(pe::StringBlockOf(15), 1u);
    EXPECT_EQ(pe::StringBlockOf(16), 2u);
    EXPECT_EQ(pe::StringBlockOf(65535), 4096u);
    EXPECT_EQ(pe::StringIdOf(4096, 15), 65535u);
    EXPECT_EQ(pe::StringIdOf(4068, 0), 65072u);
}

TEST(StringTable, LastEntryEndingAtTheEndIsReadOneByteShortIsRejected) {
    Bytes bytes = GappedBlockBytes();
    Put16(bytes, bytes.size() - 2, 1);   // entry 15 now holds one character...
    bytes.push_back('z');
    bytes.push_back(0);                  // ...which ends exactly at the end
    EXPECT_EQ(pe::ReadStringBlock(bytes)[15], u"z");
    bytes.pop_back();
    EXPECT_EQ(FormatErrorOf([&] { pe::ReadStringBlock(bytes); }),
              "string table entry 15 (1 characters at offset 0x36) runs past the end of the block (55 bytes)");
}

TEST(StringTable, HostileBlocksAreRejected) {
    EXPECT_EQ(FormatErrorOf([] { pe::ReadStringBlock(Bytes{0, 0, 0, 0, 0, 0}); }), "string table block (6 bytes) ends after 3 of its 16 entries");
    EXPECT_EQ(FormatErrorOf([] { pe::ReadStringBlock(Bytes{0xFF, 0xFF, 'a', 0}); }),
              "string table entry 0 (65535 characters at offset 0x2) runs past the end of the block (4 bytes)");
    // Padding after the sixteenth entry is ignored, as resource compilers add it.
    Bytes padded(32 + 6, 0);
    EXPECT_EQ(pe::ReadStringBlock(padded), pe::StringBlock{});
}

TEST(StringTable, AnEmptyBlockHoldsSixteenEmptyEntries) {
    EXPECT_EQ(pe::ReadStringBlock(Bytes{}), pe::StringBlock{});
    EXPECT_EQ(pe::ReadStringBlock(Bytes{}, 7), pe::StringBlock{});
    // One byte is not an empty block: it ends inside the first count.
    EXPECT_EQ(FormatErrorOf([] { pe::ReadStringBlock(Bytes{0}); }), "string table block (1 bytes) ends after 0 of its 16 entries");
}

TEST(StringTable, ErrorsNameTheBlockWhenItsNumberIsKnown) {
    EXPECT_EQ(FormatErrorOf([] { pe::ReadStringBlock(Bytes{5, 0, 'a', 0}, 7); }),
              "string table block 7: entry 0 (5 characters at offset 0x2) runs past the end of the block (4 bytes)");
    EXPECT_EQ(FormatErrorOf([] { pe::ReadStringBlock(Bytes{0, 0, 0, 0}, 4096); }),
              "string table block 4096 (4 bytes) ends after 2 of its 16 entries");
}

TEST(StringTable, TextLongerThanSixteenBitsIsARangeError) {
    pe::StringBlock block;
    block[3] = std::u16string(65535, u'a');
    EXPECT_EQ(pe::WriteStringBlock(block).size(), 2u * 16 + 2 * 65535);
    block[3].push_back(u'b');
    EXPECT_THROW(pe::WriteStringBlock(block), rtl::ERangeError);
}

TEST(StringTable, TextResourceIsSizeDivTwoCharactersWithoutTerminator) {
    Bytes bytes = pe::TextResourceBytes(u"QOR.DRC");
    EXPECT_EQ(bytes.size(), 14u);
    EXPECT_EQ(pe::ReadTextResource(bytes), u"QOR.DRC");
    bytes.push_back('x');
    EXPECT_EQ(pe::ReadTextResource(bytes), u"QOR.DRC");
    EXPECT_EQ(pe::ReadTextResource(Bytes{}), u"");
}

} // namespace
