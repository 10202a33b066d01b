// The reader of `--input` text: files and inline numbers, and the message of every refusal.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/input_text.h"
#include "text/quoting.h"

namespace {

using Channels = std::vector<std::vector<float>>;

// Turns samples into their bit patterns, so that comparisons are exact: as floats, 0 and -0 would
// compare equal and a NaN would differ even from itself. The value 1 becomes 0x3f800000.
std::vector<std::vector<uint32_t>> bits(const Channels& channels)
{
    std::vector<std::vector<uint32_t>> result;
    for (const std::vector<float>& channel : channels) {
        // A channel without samples still gets its empty entry here, which keeps {{}, {}} distinct
        // from {}.
        std::vector<uint32_t>& out = result.emplace_back();
        for (float value : channel)
            out.push_back(std::bit_cast<uint32_t>(value));
    }
    return result;
}

constexpr float Infinity = std::numeric_limits<float>::infinity();

// One text that must be read. The outer list of the expected value is channels and the inner one
// samples, so the file text "1,2\n3,4\n" is {{1, 3}, {2, 4}}, while inline "0,0.5,1" is the single
// channel {{0, 0.5, 1}}.
struct ReadCase
{
    const char* name;
    bool inlineNumbers;
    std::string text;
    Channels expected;
};

// A first line with any text field is a header and gives no samples, so the 2 in "a,2" is dropped.
// A number too small for a float, such as 1e-50, reads as 0 and is not refused. The byte order
// mark stands in a literal of its own because a hex escape takes in every hex digit that follows:
// "\xBF" joined directly to "1" or "a" would be one longer escape.
const ReadCase ReadCases[] = {
    {"RowsAreSamplesFieldsAreChannels", false, "1,2\n3,4\n", {{1, 3}, {2, 4}}},
    {"CommasAndWhiteSpaceMix", false, "1 ,2\t3\n4, 5 ,6", {{1, 4}, {2, 5}, {3, 6}}},
    {"CrLfBlankAndCommentLinesSkipped",
     false,
     "# made by hand\r\n\r\n0.5\r\n  # aside\r\n0.25\r\n",
     {{0.5f, 0.25f}}},
    {"HeaderAfterCommentNamesChannels",
     false,
     "# c\nnear far\n0.625 0.375\n",
     {{0.625f}, {0.375f}}},
    {"AnyTextFieldMakesAHeader", false, "a,2\n1,2\n", {{1}, {2}}},
    {"HeaderAloneIsChannelsWithoutSamples", false, "x,y,z\n", {{}, {}, {}}},
    {"EmptyFileIsNoChannels", false, "", {}},
    {"OnlyCommentsIsNoChannels", false, "# nothing\n\n", {}},
    {"NanAndInfinitiesAreNumbers", false, "inf -inf 1e-50\n", {{Infinity}, {-Infinity}, {0}}},
    {"LargestFloatReadsBack", false, "3.4028235e+38\n", {{std::numeric_limits<float>::max()}}},
    {"NumberOfThousandsOfDigits", false, "0.5" + std::string(5000, '0') + "1\n", {{0.5f}}},
    {"CrLfWithoutLineBreakAtTheEnd", false, "1 2\r\n3 4\r", {{1, 3}, {2, 4}}},
    {"ByteOrderMarkIsSkipped",
     false,
     "\xEF\xBB\xBF"
     "1,2\n3,4\n",
     {{1, 3}, {2, 4}}},
    {"ByteOrderMarkBeforeAHeader",
     false,
     "\xEF\xBB\xBF"
     "a\n1\n",
     {{1}}},
    {"ByteOrderMarkAlone", false, "\xEF\xBB\xBF", {}},
    {"LoneCarriageReturnsEndLines", false, "a b\r1 2\r3 4\r", {{1, 3}, {2, 4}}},
    {"LineEndingsMixed", false, "1\r\n2\r3\n\r\n4\n\r5", {{1, 2, 3, 4, 5}}},
    {"InlineOneSample", true, "0.5", {{0.5f}}},
    {"InlineSamples", true, "0,0.5,1", {{0, 0.5f, 1}}},
    {"InlineChannels", true, "0.1,0.2;0.3,0.4", {{0.1f, 0.2f}, {0.3f, 0.4f}}},
    {"InlineSpacesAroundFields", true, " 1 , 2 ; 3,4 ", {{1, 2}, {3, 4}}},
    {"InlineSpaceAroundOneNumber", true, " 5 ", {{5}}},
    {"InlineEmptyIsNoChannels", true, "", {}},
    {"InlineBlankChannelsHaveNoSamples", true, ";", {{}, {}}},
};

// A case in test lists and failure reports: its name, the reader and its text on one line, with
// line breaks and other control bytes escaped (a raw newline would break test discovery).
std::string caseText(const char* name, bool inlineNumbers, const std::string& input)
{
    return std::string(name) + (inlineNumbers ? ": inline '" : ": file '") +
           text::printable(input) + "'";
}

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << caseText(c.name, c.inlineNumbers, c.text);
}

class ReadsInput : public testing::TestWithParam<ReadCase>
{
};

// Runs each text through the reader its case names, in one piece. The ByteByByte test further down
// runs the file cases again through the streaming parser.
TEST_P(ReadsInput, IntoChannels)
{
    const ReadCase& c = GetParam();
    const text::Channels data = c.inlineNumbers ? text::parseInlineNumbers(c.text, "in")
                                                : text::parseInputFile(c.text, "in");
    EXPECT_EQ(bits(data), bits(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadsInput, testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept out of the table because a NaN has many bit patterns and the table compares exact bits;
// here whichever NaN the reader yields will do.
TEST(ReadsInput, NanIsANumber)
{
    const text::Channels data = text::parseInputFile("nan\n", "in");
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(data[0].size(), 1u);
    EXPECT_TRUE(std::isnan(data[0][0]));
}

// One text that must be refused, with the whole message expected. The message is compared in full,
// so a change of wording, line number or quoting in the reader has to be made here too.
struct RefusalCase
{
    const char* name;
    bool inlineNumbers;
    std::string text;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << caseText(c.name, c.inlineNumbers, c.text);
}

const RefusalCase RefusalCases[] = {
    {"RaggedRowCountsSkippedLines", false, "a,b\n\n# c\n1,2\n3\n",
     "f.txt:5: 1 field where line 1 has 2; every row needs one per channel"},
    {"LongerRow", false, "1\n2 3\n",
     "f.txt:2: 2 fields where line 1 has 1; every row needs one per channel"},
    {"TextAfterTheFirstLine", false, "1,2\na,b\n", "f.txt:2: field 1: 'a' is not a number"},
    {"StrayTextInARow", false, "1 2\n3 4x\n", "f.txt:2: field 2: '4x' is not a number"},
    {"EmptyField", false, "1,,2\n", "f.txt:1: field 2 is empty"},
    {"TrailingComma", false, "1,2,\n", "f.txt:1: field 3 is empty"},
    {"LeadingComma", false, ",1\n", "f.txt:1: field 1 is empty"},
    {"BeyondFloat", false, "1 -1e39\n",
     "f.txt:1: field 2: '-1e39' is out of the range of a 32-bit float"},
    {"UnprintableBytesEscaped", false, "1\n\x1b[2J\n",
     "f.txt:2: field 1: '\\x1b[2J' is not a number"},
    {"NulByte", false, std::string("1\n# \0\n", 6),
     "f.txt:2: holds a NUL byte; an input file is text"},
    {"NulByteInAHeader", false, std::string("a\0b\n1\n", 6),
     "f.txt:1: holds a NUL byte; an input file is text"},
    {"BeyondDouble", false, "1e999\n",
     "f.txt:1: field 1: '1e999' is out of the range of a 32-bit float"},
    {"IntegerOfThousandsOfDigits", false, "1\n-1" + std::string(2000, '0') + "\n",
     "f.txt:2: field 1: '-1" + std::string(38, '0') + "...' is out of the range of a 32-bit float"},
    {"LoneCarriageReturnsCountLines", false, "1\r2\r\r3 4\r",
     "f.txt:4: 2 fields where line 1 has 1; every row needs one per channel"},
    {"ByteOrderMarkOnlyAtTheStart", false,
     "1\n\xEF\xBB\xBF"
     "2\n",
     "f.txt:2: field 1: '\xEF\xBB\xBF"
     "2' is not a number"},
    {"PartOfAByteOrderMarkIsText", false,
     "\xEF\xBB"
     "1\n2\n3 4\n",
     "f.txt:3: 2 fields where line 1 has 1; every row needs one per channel"},
    {"InlineText", true, "0.1,x", "f.txt: channel 1, sample 2: 'x' is not a number"},
    {"InlineEmptySample", true, "1,,2", "f.txt: channel 1, sample 2 is empty"},
    {"InlineRagged", true, "1;2,3",
     "f.txt: channel 2 has 2 samples where channel 1 has 1; channels need equal lengths"},
    {"InlineBeyondDouble", true, "1e999999",
     "f.txt: channel 1, sample 1: '1e999999' is out of the range of a 32-bit float"},
    {"InlineBeyondFloat", true, "1e39",
     "f.txt: channel 1, sample 1: '1e39' is out of the range of a 32-bit float"},
};

class RefusesInput : public testing::TestWithParam<RefusalCase>
{
};

// The name "f.txt" is only a label for the messages; the text comes from the case.
TEST_P(RefusesInput, SayingWhereAndWhat)
{
    const RefusalCase& c = GetParam();
    try {
        if (c.inlineNumbers)
            text::parseInlineNumbers(c.text, "f.txt");
        else
            text::parseInputFile(c.text, "f.txt");
        // Reached only when the reader threw nothing. An exception of an unrelated type is not
        // caught below and fails the test as well.
        FAIL() << "accepted";
    } catch (const text::InputError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusesInput, testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A field of 100 characters is quoted by its first 40 and three dots, which keeps the message
// short however long the input line is.
TEST(RefusesInput, ShortensLongFields)
{
    try {
        text::parseInputFile("1\n" + std::string(100, 'a') + "\n", "f.txt");
        FAIL() << "accepted";
    } catch (const text::InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "f.txt:2: field 1: '" + std::string(40, 'a') + "...' is not a number");
    }
}

// The streaming reader gives what the whole text gives, however the text is cut: here into
// single bytes, so that every line break, CRLF and field falls across a cut.
text::Channels readByteByByte(const std::string& text)
{
    // The limit is in MiB; 1024 is far above any text in the tables, so the refusals seen through
    // this helper are never about size.
    text::InputFileParser parser("f.txt", 1024);
    // Each view covers the loop's own character, which is gone after the iteration, so the parser
    // has to copy whatever it needs for later calls.
    for (char c : text)
        parser.feed(std::string_view(&c, 1));
    return parser.finish();
}

// The suite's instantiation covers tests defined after it as well, so this runs over the same
// table without another INSTANTIATE line.
TEST_P(ReadsInput, ByteByByte)
{
    const ReadCase& c = GetParam();
    // Streaming exists for file text only; an inline case returns at once and counts as passed,
    // not as skipped.
    if (c.inlineNumbers)
        return;
    EXPECT_EQ(bits(readByteByByte(c.text)), bits(c.expected));
}

// The message has to match the one for the whole text, so line and field numbers may not depend on
// where the text was cut.
TEST_P(RefusesInput, ByteByByte)
{
    const RefusalCase& c = GetParam();
    if (c.inlineNumbers)
        return;
    try {
        readByteByByte(c.text);
        FAIL() << "accepted";
    } catch (const text::InputError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

// What a refusal under a limit says, or "" when `text` fed in one piece is read.
std::string limitRefusal(const std::string& text, uint64_t limitMebibytes)
{
    // Only InputTooLarge becomes a return value. A refusal for another reason leaves this function
    // as an exception and fails the calling test, so it can't pass for "".
    text::InputFileParser parser("f.txt", limitMebibytes);
    try {
        parser.feed(text);
        parser.finish();
        return "";
    } catch (const text::InputTooLarge& error) {
        return error.what();
    }
}

std::string repeated(const std::string& text, size_t times)
{
    std::string result;
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(InputLimit, CountsTextUpToTheByte)
{
    constexpr size_t MiB = 1 << 20;
    // Comments hold no samples, so only the text counts.
    EXPECT_EQ(limitRefusal(std::string(MiB - 1, '#') + "\n", 1), "");
    EXPECT_EQ(limitRefusal(std::string(MiB, '#') + "\n", 1),
              "f.txt:1: the text is more than the limit of 1 MiB");
    EXPECT_EQ(limitRefusal("1\n" + std::string(MiB, '2'), 1),
              "f.txt:2: the text is more than the limit of 1 MiB");
}

// Samples are charged as 4-byte floats plus one vector object per channel. With a 24-byte vector,
// one channel holds (1048576 - 24) / 4 = 262138 samples and two hold 131066 each. The text of
// these cases is only about half a MiB, so it is the sample limit that refuses them.
TEST(InputLimit, CountsSamplesAsFloatsWithTheirChannels)
{
    // One channel of 1 MiB holds (2^20 - its own bookkeeping) / 4 samples, two channels half
    // as many each.
    const size_t oneChannel = ((1 << 20) - sizeof(std::vector<float>)) / sizeof(float);
    EXPECT_EQ(limitRefusal(repeated("0\n", oneChannel), 1), "");
    EXPECT_EQ(limitRefusal(repeated("0\n", oneChannel + 1), 1),
              "f.txt:" + std::to_string(oneChannel + 1) +
                  ": its samples as 32-bit floats take more than the limit of 1 MiB");
    const size_t twoChannels = ((1 << 20) - 2 * sizeof(std::vector<float>)) / sizeof(float) / 2;
    EXPECT_EQ(limitRefusal("a b\n" + repeated("0 0\n", twoChannels), 1), "");
    EXPECT_EQ(limitRefusal("a b\n" + repeated("0 0\n", twoChannels + 1), 1),
              "f.txt:" + std::to_string(twoChannels + 2) +
                  ": its samples as 32-bit floats take more than the limit of 1 MiB");
    // A header of channels without samples costs their bookkeeping.
    const size_t mostChannels = (1 << 20) / (sizeof(float) + sizeof(std::vector<float>));
    // The bound charges each channel its vector and one float: with a 24-byte vector, 1048576 / 28
    // gives 37449 channels.
    EXPECT_EQ(limitRefusal(repeated("c ", mostChannels) + "\n", 1), "");
    EXPECT_EQ(limitRefusal(repeated("c ", mostChannels + 1) + "\n", 1),
              "f.txt:1: its channels take more than the limit of 1 MiB");
}

// Neither parser is finished: the exception has to come out of feed itself. The second text has
// NULs with no line break after them, so they must be refused before their line is complete. Each
// half uses a fresh parser, as the first has already thrown.
TEST(InputLimit, BadLinesFailAsTheyArriveNotAtTheEnd)
{
    text::InputFileParser parser("f.txt", 1);
    parser.feed("1\n");
    EXPECT_THROW(parser.feed("x\n"), text::InputError);
    text::InputFileParser endless("f.txt", 1);
    EXPECT_THROW(endless.feed(std::string("1\n\0\0\0", 5)), text::InputError);
}

} // namespace
