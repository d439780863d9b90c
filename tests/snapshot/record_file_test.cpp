#include "kiv/snapshot/record_file.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kiv::snapshot::RecordFile;
using kiv::testing::TempPrefix;

using kiv::testing::ownRecord;
using kiv::testing::rawRecord;

// The fill constructor of std::string repeats a single char, while the letters repeated here take
// two or three bytes each.
std::string repeated(const std::string& part, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += part;
    return all;
}

// GoogleTest builds a new fixture object for each test, so files do not carry over from one test
// to another. Loops inside a test share the prefix and have to remove or overwrite their file
// themselves.
class RecordFileTest : public ::testing::Test {
protected:
    TempPrefix prefix;
    // Gives the host path of a file directly under drive C: host("list.dat") is the file that the
    // code under test opens as "c:\\list.dat".
    std::filesystem::path host(const char* name) { return prefix.driveC() / name; }
};

TEST_F(RecordFileTest, WrittenListIsByteIdenticalToTheLayoutForEveryRecordLength) {
    // "Café", "Œuvre €" and "ŠŽŸ" carry Windows-1252 bytes above 0x7F.
    const std::vector<std::string> texts = {
        "readme.txt", "Caf\xC3\xA9", "\xC5\x92uvre \xE2\x82\xAC", "\xC5\xA0\xC5\xBD\xC5\xB8"};
    // The same texts in the code page, one byte per character: "Café" is five bytes in UTF-8 and
    // four here. The order must follow texts, since record i + 1 is expected to hold entry i.
    const std::vector<std::string> expectedBytes = {"readme.txt", "Caf\xE9",
                                                    "\x8C"
                                                    "uvre \x80",
                                                    "\x8A\x8E\x9F"};
    for (std::size_t length : {std::size_t{100}, std::size_t{128}, std::size_t{200}}) {
        SCOPED_TRACE(length);
        // Open keeps an existing file, so each length starts from a missing one and no bytes of
        // the previous round can enter the comparison.
        std::filesystem::remove(host("list.dat"));
        RecordFile file;
        ASSERT_TRUE(file.open(prefix.fs(), "c:\\list.dat", length));
        // Records are numbered from 1, hence i + 1.
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(file.WriteText(i + 1, texts[i]));
        file.close();

        std::string expected;
        for (const auto& b : expectedBytes)
            expected += rawRecord(b, length);
        EXPECT_EQ(TempPrefix::readHostFile(host("list.dat")), expected);
        // The bound of 999 is far above the four records, so here the end of the file ends the
        // list.
        EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\list.dat", length, 999), texts);
        EXPECT_EQ(kiv::snapshot::encodeList(texts, length), expected);
    }
}

// In parts of any size the records are those of the whole list: texts left out stay out, a long
// text's records stay together, and every part but the last reaches the size asked.
TEST(EncodeListPart, PartsJoinToTheWholeList) {
    const std::vector<std::string> texts{
        "a.txt", "", std::string(97, 'l'), "Caf\xC3\xA9", std::string(300, 'x') + "\x81", "z"};
    const std::string whole = kiv::snapshot::encodeList(texts, 100);
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{100},
                                    std::size_t{250}, std::size_t{1} << 20}) {
        SCOPED_TRACE(limit);
        std::size_t from = 0;
        std::string joined;
        std::vector<std::size_t> sizes;
        for (std::string part; kiv::snapshot::encodeListPart(texts, from, 100, part, limit);
             part.clear()) {
            sizes.push_back(part.size());
            joined += part;
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(from, texts.size());
        ASSERT_FALSE(sizes.empty());
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
            EXPECT_GE(sizes[i], limit) << i;
    }
    std::size_t from = 0;
    std::string part;
    EXPECT_FALSE(kiv::snapshot::encodeListPart({}, from, 100, part, 100));
    EXPECT_EQ(part, "");
}

TEST_F(RecordFileTest, OpeningAMissingFileCreatesItEmptyAndReadsTheEmptyValue) {
    RecordFile file;
    ASSERT_TRUE(file.open(prefix.fs(), "c:\\new.dat", 100));
    // Reading beyond the end gives the empty text and must not extend the file, which the size of
    // 0 below confirms.
    EXPECT_EQ(file.ReadText(1), "");
    file.close();
    file.close(); // closing twice is harmless
    ASSERT_TRUE(std::filesystem::exists(host("new.dat")));
    EXPECT_EQ(std::filesystem::file_size(host("new.dat")), 0u);
}

// A failed open leaves an object that can still be called: reads give the empty text and writes
// report false. The missing folder must not be created on the way.
TEST_F(RecordFileTest, OpenFailsInAMissingFolderAndThenReadsEmptyAndWritesNothing) {
    RecordFile file;
    EXPECT_FALSE(file.open(prefix.fs(), "c:\\no such folder\\x.dat", 100));
    EXPECT_EQ(file.ReadText(1), "");
    EXPECT_FALSE(file.WriteText(1, "a"));
    EXPECT_FALSE(std::filesystem::exists(host("no such folder")));
}

// A text whose stored form fits L - 4 bytes takes one record, as it always did; a longer one goes
// on over as many records as it needs, and reads back whole.
TEST_F(RecordFileTest, ATextLongerThanItsRecordGoesOnInTheNextRecords) {
    struct Case {
        std::size_t length;
        std::string text;
        std::uint64_t records;
    };
    const std::string e96(96, 'e');
    const std::string cyrillic = repeated("\xD0\xB4", 97);
    const std::vector<Case> cases = {
        {100, e96, 1},
        {100, e96 + "e", 2},
        {100, std::string(std::size_t{93} * 2, 'f'), 2}, // two full pieces
        {100, std::string(std::size_t{93} * 2 + 1, 'f'), 3},
        {128, std::string(124, 'x'), 1},
        {128, std::string(125, 'x'), 2},
        {200, std::string(196, 'y'), 1},
        {200, std::string(197, 'y'), 2},
        {200, std::string(4000, 'z'), 21},
        // 96 characters of two UTF-8 bytes each are 96 Windows-1252 bytes: they fit.
        {100, repeated("\xC3\xA9", 96), 1},
        // The mark and 195 bytes of Cyrillic fill a 200-byte record; one byte more goes on.
        {200, cyrillic + "a", 1},
        {200, cyrillic + "ab", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::filesystem::remove(host("cap.dat"));
        EXPECT_EQ(kiv::snapshot::recordsOf(c.text, c.length), c.records);
        RecordFile file;
        ASSERT_TRUE(file.open(prefix.fs(), "c:\\cap.dat", c.length));
        ASSERT_TRUE(file.WriteText(1, c.text));
        ASSERT_TRUE(file.WriteText(c.records + 1, "after"));
        EXPECT_EQ(file.ReadText(1), c.text);
        EXPECT_EQ(file.ReadText(c.records + 1), "after");
        if (c.records > 1) {
            EXPECT_EQ(file.ReadText(2), "") << "a later piece alone is no text";
        }
        file.close();
        EXPECT_EQ(std::filesystem::file_size(host("cap.dat")), (c.records + 1) * c.length);
        const std::string bytes = TempPrefix::readHostFile(host("cap.dat"));
        const std::string stored = c.text.starts_with("\xD0")   ? "\x81" + c.text
                                   : c.text.starts_with("\xC3") ? kiv::testing::latin1(c.text)
                                                                : c.text;
        EXPECT_EQ(bytes.substr(0, c.records * c.length),
                  c.records == 1 ? rawRecord(stored, c.length)
                                 : kiv::testing::longRecords(stored, c.length));
        EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\cap.dat", c.length, 999),
                  (std::vector<std::string>{c.text, "after"}));
    }
}

// Pieces out of their place, cut short or cut otherwise than the writer cuts them read as the
// empty value: the list ends there, as at any damaged record.
TEST_F(RecordFileTest, ALongTextOutOfItsFormEndsTheList) {
    const std::string long200(200, 'q'); // 3 records of 100 (93 + 93 + 14)
    const std::string whole = kiv::testing::longRecords(long200, 100);
    const auto piece = [](char place, const std::string& part) {
        return rawRecord(std::string("\x81\0", 2) + place + part, 100);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a last piece alone", piece('\x03', "abc")},
        {"an inner piece alone", piece('\x02', std::string(93, 'a'))},
        {"a first piece then a text", piece('\x01', std::string(93, 'a')) + rawRecord("t", 100)},
        {"a first piece then the end", piece('\x01', std::string(93, 'a'))},
        {"a first piece then a gap", piece('\x01', std::string(93, 'a')) + std::string(100, '\0')},
        {"two first pieces", piece('\x01', std::string(93, 'a')) + piece('\x01', "b")},
        {"a first piece not full", piece('\x01', "short") + piece('\x03', "rest")},
        {"an inner piece not full",
         piece('\x01', std::string(93, 'a')) + piece('\x02', "b") + piece('\x03', "c")},
        {"a whole that fits one record", piece('\x01', std::string(93, 'a')) + piece('\x03', "ab")},
        {"cut by the file's end", whole.substr(0, 210)},
        {"an unknown place", piece('\x04', "x")},
        {"the mark alone", rawRecord(std::string("\x81\0", 2), 100)},
        {"a piece holding the own-bytes mark and a NUL",
         piece('\x01', "\x81\xD0\xB4" + std::string(90, 'a')) +
             piece('\x03', std::string("\0", 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool cut = c.bytes.size() % 100 != 0;
        const std::string bytes =
            rawRecord("good", 100) + c.bytes + (cut ? "" : rawRecord("later", 100));
        TempPrefix::writeHostFile(host("p.dat"), bytes);
        EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\p.dat", 100, 999),
                  (std::vector<std::string>{"good"}));
        EXPECT_EQ(kiv::snapshot::decodeList(bytes, 100, 999), (std::vector<std::string>{"good"}));
    }
    // The same records in their form read as the one text, and the list goes on.
    TempPrefix::writeHostFile(host("p.dat"),
                              rawRecord("good", 100) + whole + rawRecord("later", 100));
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\p.dat", 100, 999),
              (std::vector<std::string>{"good", long200, "later"}));
    // The bound counts texts, not records.
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\p.dat", 100, 1),
              (std::vector<std::string>{"good", long200}));
}

// A name the code page cannot hold is stored as the byte 0x81 and its own bytes (UTF-8, or the
// bytes of a name that is not UTF-8), in the room every text has: L - 4 bytes, the mark included.
TEST_F(RecordFileTest, NamesTheCodePageCannotHoldAreStoredAsTheMarkAndTheirOwnBytes) {
    const std::string cjk = repeated("\xE6\x97\xA5", 31); // 93 bytes
    const struct {
        const char* what;
        std::string name;
        bool fits;
    } cases[] = {
        {"Cyrillic", "\xD0\x94\xD0\xBE\xD0\xBC.txt", true},
        {"Greek", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.doc", true},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC.TXT", true},
        {"emoji", "\xF0\x9F\x98\x80 party.jpg", true},
        {"not UTF-8", "caf\xE9.txt", true},
        {"beginning with U+0081", "\xC2\x81name", true},
        {"at the limit", cjk + "ab", true},
        {"one byte over", cjk + "abc", false},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        names.push_back(c.name);
        const auto record = kiv::snapshot::encodeRecord(c.name, 100);
        ASSERT_TRUE(record.has_value());
        // One over goes on in a second record: the mark's form cut in two.
        EXPECT_EQ(*record, c.fits ? ownRecord(c.name, 100)
                                  : kiv::testing::longRecords("\x81" + c.name, 100));
        EXPECT_EQ(kiv::snapshot::decodeRecord(*record, 100), c.name);
    }
    TempPrefix::writeHostFile(host("own.dat"), kiv::snapshot::encodeList(names, 100));
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\own.dat", 100, 999), names);
}

// What a file of today holds reads as it always did, and writing that list again gives the same
// bytes; only an older record of a text beginning with U+0081 is written in the new form.
TEST_F(RecordFileTest, AFileOfTodayDecodesExactlyAsBefore) {
    // The mark counts only as the first byte of a text. In the row 0x80 to 0x9F the byte 0x81
    // comes second and decodes to U+0081 like any other character. In "\x81Readme" it comes first,
    // but the plain ASCII after it would have fitted the code page without a mark, so the text
    // reads as U+0081 and "Readme".
    const struct {
        const char* what;
        std::string bytes; // as stored today
        std::string text;
        // Empty when writing the text again gives the bytes it was read from. Of these rows only
        // "\x81Readme" changes, to the mark followed by the UTF-8 of the whole text.
        std::string rewritten; // the bytes stored now, when they differ
    } cases[] = {
        {"ASCII", "ReadMe.TXT", "ReadMe.TXT", ""},
        {"Latin-1", "Caf\xE9 \xC0\xFF", "Caf\xC3\xA9 \xC3\x80\xC3\xBF", ""},
        {"0x80 to 0x9F",
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
         "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
         "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0"
         "\xE2\x80\xA1\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC2\x8D\xC5\xBD"
         "\xC2\x8F\xC2\x90\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2"
         "\xE2\x80\x93\xE2\x80\x94\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC2\x9D"
         "\xC5\xBE\xC5\xB8",
         ""},
        {"96 bytes", std::string(95, 'x') + "\xE9", std::string(95, 'x') + "\xC3\xA9", ""},
        // A text beginning with U+0081 was stored as that byte and the rest in the code page.
        {"U+0081, then ASCII", "\x81Readme", "\xC2\x81Readme", "\x81\xC2\x81Readme"},
        // ... and where the rest is no UTF-8 it now reads as the bytes of a name that is not.
        {"U+0081, then Latin-1", "\x81\xE9t\xE9", "\xE9t\xE9", ""},
    };
    std::string file;
    std::string rewritten;
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        file += rawRecord(c.bytes, 100);
        rewritten += rawRecord(c.rewritten.empty() ? c.bytes : c.rewritten, 100);
        texts.push_back(c.text);
    }
    TempPrefix::writeHostFile(host("old.dat"), file);
    const auto read = RecordFile::ReadTextList(prefix.fs(), "c:\\old.dat", 100, 999);
    EXPECT_EQ(read, texts);
    // Encoding starts from what was read and not from the expected texts, so this checks the full
    // round from stored bytes to text and back.
    EXPECT_EQ(kiv::snapshot::encodeList(read, 100), rewritten);
}

TEST_F(RecordFileTest, GapsReadEmptySoAListBeforeThemEnds) {
    RecordFile file;
    ASSERT_TRUE(file.open(prefix.fs(), "c:\\gap.dat", 100));
    ASSERT_TRUE(file.WriteText(3, "third"));
    // Record 3 starts at (3 - 1) * 100 = 200 and ends at 300; the two records skipped before it
    // are filled with zeros.
    EXPECT_EQ(std::filesystem::file_size(host("gap.dat")), 300u);
    EXPECT_EQ(file.ReadText(1), "");
    EXPECT_EQ(file.ReadText(2), "");
    EXPECT_EQ(file.ReadText(3), "third");
    EXPECT_EQ(file.ReadText(4), "");
    file.close();
    const auto bytes = TempPrefix::readHostFile(host("gap.dat"));
    EXPECT_EQ(bytes.substr(0, 200), std::string(200, '\0'));
    // The list stops at record 1, so the text in record 3 is not reached although ReadText(3)
    // finds it.
    EXPECT_TRUE(RecordFile::ReadTextList(prefix.fs(), "c:\\gap.dat", 100, 999).empty());
}

TEST_F(RecordFileTest, TheEmptyTextEndsAListAndTheBoundLimitsIt) {
    RecordFile file;
    ASSERT_TRUE(file.open(prefix.fs(), "c:\\l.dat", 128));
    for (int k = 1; k <= 5; ++k)
        ASSERT_TRUE(file.WriteText(k, "t" + std::to_string(k)));
    // Storing the empty text succeeds and overwrites "t3". Records 4 and 5 stay in the file, but a
    // list read from the start no longer gets to them.
    ASSERT_TRUE(file.WriteText(3, "")); // a stored text of length 0
    file.close();
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\l.dat", 128, 999),
              (std::vector<std::string>{"t1", "t2"}));
    // Bound b reads records 1 .. b + 1.
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\l.dat", 128, 0),
              (std::vector<std::string>{"t1"}));
}

TEST_F(RecordFileTest, DamagedRecordsReadAsTheEmptyValue) {
    const std::string good = rawRecord("good", 100);
    struct Case {
        const char* what;
        std::string second; // record 2; a good record 3 follows unless it ends the file
        // True for the records that are cut short: a good record after them would supply the
        // missing bytes, and the damage would be of another kind.
        bool endsTheFile;
    };
    // Changes one byte of a valid record. Bytes 0 and 1 are the tag, 2 and 3 the length with its
    // low byte first, and the text starts at 4; so 97 at offset 2 claims one byte more than the 96
    // that fit.
    const auto patched = [](std::size_t at, char value) {
        auto r = rawRecord("x", 100);
        r[at] = value;
        return r;
    };
    // The cut in "text past the end" keeps the four leading bytes and three of the six text bytes.
    // The text with a NUL is built with an explicit length of 4, since a plain literal would end
    // at the NUL.
    const std::vector<Case> cases = {
        {"unknown tag", patched(0, 7), false},
        {"tag in high byte", patched(1, 1), false},
        {"length over L-4", patched(2, 97), false},
        {"length 0xFFFF",
         [] {
             auto r = rawRecord("x", 100);
             r[2] = r[3] = '\xFF';
             return r;
         }(),
         false},
        {"text past the end", rawRecord("abcdef", 100).substr(0, 7), true},
        {"tag cut off", std::string("\x08", 1), true},
        {"own bytes holding a NUL", ownRecord(std::string("\xD0\xB4\0x", 4), 100), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Where a good record 3 follows, the list must still be just the first "good": damage ends
        // a list and is not skipped.
        TempPrefix::writeHostFile(host("d.dat"), good + c.second + (c.endsTheFile ? "" : good));
        RecordFile file;
        ASSERT_TRUE(file.open(prefix.fs(), "c:\\d.dat", 100));
        EXPECT_EQ(file.ReadText(1), "good");
        EXPECT_EQ(file.ReadText(2), "");
        file.close();
        EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\d.dat", 100, 999),
                  (std::vector<std::string>{"good"}));
    }
}

TEST_F(RecordFileTest, WritingRecordsOneToKGivesExactlyKTimesL) {
    RecordFile file;
    ASSERT_TRUE(file.open(prefix.fs(), "c:\\k.dat", 200));
    for (int k = 1; k <= 7; ++k)
        ASSERT_TRUE(file.WriteText(k, "c:\\games\\"));
    file.close();
    // Writing in sequence leaves no padding between records and no header, so seven records of 200
    // bytes are 1400 bytes.
    EXPECT_EQ(std::filesystem::file_size(host("k.dat")), 7u * 200u);
}

// A file's bytes decode to the list that reading the file gives: up to the first empty or damaged
// record, at most bound + 1 records, across the blocks a file is read in.
TEST_F(RecordFileTest, AWholeFileDecodesToTheListItsFileReads) {
    std::string many;
    std::vector<std::string> manyTexts;
    // 600 records of 100 bytes make the file long enough to be read in several blocks, and the
    // number in each text shows up a record lost or repeated between two of them.
    for (int k = 1; k <= 600; ++k) {
        manyTexts.push_back("name" + std::to_string(k));
        many += rawRecord(manyTexts.back(), 100);
    }
    // A bound b admits b + 1 records, so 99, 255 and 256 give 100, 256 and 257, while 999 is cut
    // to the 600 present. The damaged row is 204 bytes long: its third record is only a tag and a
    // length of 0xFFFF.
    const struct {
        const char* what;
        std::string bytes;
        std::uint64_t bound;
    } cases[] = {
        {"empty", "", 999},
        {"two", rawRecord("a", 100) + rawRecord("b", 100), 999},
        {"empty record ends", rawRecord("a", 100) + std::string(100, '\0') + rawRecord("c", 100),
         999},
        {"damaged record ends", rawRecord("a", 100) + rawRecord("b", 100).substr(0, 2) + "\xFF\xFF",
         999},
        {"cut-off last record", rawRecord("a", 100) + rawRecord("abc", 100).substr(0, 6), 999},
        {"many blocks", many, 999},
        {"bound inside the first block", many, 99},
        {"bound at a block's end", many, 255},
        {"bound just past it", many, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempPrefix::writeHostFile(host("w.dat"), c.bytes);
        const auto read = RecordFile::ReadTextList(prefix.fs(), "c:\\w.dat", 100, c.bound);
        EXPECT_EQ(kiv::snapshot::decodeList(c.bytes, 100, c.bound), read);
        // Agreement between the two routes would not show an error they share, so the long file is
        // also checked against the known texts.
        if (c.bytes == many) {
            // The smaller of the file's 600 records and bound + 1, made signed because it is added
            // to an iterator.
            const auto count =
                static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(600, c.bound + 1));
            EXPECT_EQ(read, std::vector<std::string>(manyTexts.begin(), manyTexts.begin() + count));
        }
    }
}

TEST(RecordEncoding, ListEncodingLeavesOutTextsThatCannotBeStoredWithoutAGap) {
    const std::string overInItsOwnBytes = std::string(95, 'd') + "\xD0\xB4";
    const auto bytes =
        kiv::snapshot::encodeList({"a", std::string(97, 'b'), "", overInItsOwnBytes,
                                   std::string("\xD0\xB4\0", 3), "\xE6\x97\xA5", "c"},
                                  100);
    EXPECT_EQ(bytes, rawRecord("a", 100) + kiv::testing::longRecords(std::string(97, 'b'), 100) +
                         kiv::testing::longRecords("\x81" + overInItsOwnBytes, 100) +
                         ownRecord("\xE6\x97\xA5", 100) + rawRecord("c", 100));
}

} // namespace

namespace {

// A walk reads each folder's record file through the open folder: the same list, the same
// creation of a missing file, and no file through a link.
TEST(RecordFileInAFolder, ReadsAsThroughItsPath) {
    kiv::testing::TempPrefix prefix;
    const auto folder = prefix.driveC() / "work";
    std::filesystem::create_directories(folder);
    const std::vector<std::string> texts = {"one", "Zwei", "trois"};
    // The file is created as "List.DAT" and opened below as "list.dat", so lookup through the open
    // folder must ignore case as well.
    kiv::testing::TempPrefix::writeHostFile(folder / "List.DAT", kiv::testing::records(texts, 100));
    auto open = prefix.fs().openFolder("c:\\work");
    EXPECT_EQ(kiv::snapshot::RecordFile::ReadTextList(open, "list.dat", 100, 999), texts);
    EXPECT_EQ(kiv::snapshot::RecordFile::ReadTextList(open, "list.dat", 100, 1),
              (std::vector<std::string>{"one", "Zwei"}));
    EXPECT_TRUE(kiv::snapshot::RecordFile::ReadTextList(open, "new.dat", 100, 999).empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "new.dat")) << "created empty, as by path";
    // The link points to a file that does not exist. Opening creates missing files, so following
    // the link would create "missing.dat"; the open must fail and leave that file absent.
    std::filesystem::create_symlink(folder / "missing.dat", folder / "link.dat");
    kiv::snapshot::RecordFile file;
    EXPECT_FALSE(file.open(open, "link.dat", 100));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.dat"));
    // The same object can be opened again after a failed open.
    ASSERT_TRUE(file.open(open, "list.dat", 100));
    EXPECT_EQ(file.ReadText(2), "Zwei");
}

} // namespace

namespace {
// A list long enough to be read in large blocks, with texts carried over several records lying
// across every block boundary, read the three ways a list is read: whole, record by record as it
// comes (in blocks), and bounded.
TEST_F(RecordFileTest, LargeListsReadAlikeAcrossBlockBoundaries) {
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i) {
        std::string text = "name-" + std::to_string(i);
        // Now and then a long text, a non-ASCII one, and one right at each block boundary.
        if (i % 97 == 0 || (i > 2540 && i < 2565) || (i > 5100 && i < 5125))
            text += repeated("-long", 60);
        if (i % 13 == 0) text += "-caf\xC3\xA9";
        texts.push_back(text);
    }
    const std::string bytes = kiv::snapshot::encodeList(texts, 100);
    TempPrefix::writeHostFile(host("large.dat"), bytes);
    EXPECT_EQ(kiv::snapshot::decodeList(bytes, 100, 999999), texts);
    EXPECT_EQ(RecordFile::ReadTextList(prefix.fs(), "c:\\large.dat", 100, 999999), texts);
    std::vector<std::string> each;
    RecordFile::ReadEachText(prefix.fs(), "c:\\large.dat", 100, 4999,
                             [&each](std::string_view text) { each.emplace_back(text); });
    EXPECT_EQ(each, std::vector<std::string>(texts.begin(), texts.begin() + 5000));
}
} // namespace
