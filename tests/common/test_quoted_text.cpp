/*
 * Checks how arbitrary bytes become one line of printable text in messages, and that this text can
 * be turned back into the same bytes. Tables pair bytes with their expected form, and random
 * strings cover combinations the tables lack, with unescaped as the independent way back. The last
 * tests expect the same form inside a run-time error and inside the run context's report. That
 * report is built from state shared by the whole process, so a unit's file and the current step
 * are set before it is asked for, and the step is cleared afterwards.
 */
#include "common/quoted_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/run_context.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "support/test_io.h"

namespace lf {
namespace {

using namespace std::string_literals;

// The bytes a shown form stands for: the inverse of escapedText, written
// from the rules of the header, so that a form two inputs share would fail
// (and so would a quote left unescaped).
std::string unescaped(const std::string& shown) {
    std::string s;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            if (shown[i] == '"') ADD_FAILURE() << "a quote that is not escaped, at " << i;
            s += shown[i];
            continue;
        }
        // at() throws when the backslash is the last byte, so an escape cut right after it fails
        // the test instead of being read as a NUL.
        const char c = shown.at(++i);
        if (c == 'n') s += '\n';
        else if (c == 'r') s += '\r';
        else if (c == 't') s += '\t';
        else if (c == '\\' || c == '"') s += c;
        else if (c == 'x') {
            // Exactly two hex digits belong to the escape. In "a\x00b" they are "00", and the b
            // after them is an ordinary character although it is a hex digit too. The index then
            // stops on the second digit, and the loop steps past it.
            s += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            ADD_FAILURE() << "an escape that stands for nothing: \\" << c;
        }
    }
    return s;
}

// The shown form leaves out the surrounding quotes. The bytes are a std::string because they may
// contain a NUL.
struct Shown {
    const char* what;
    std::string bytes, shown;
};

// Every kind of byte a name or a token can hold, and how it is shown.
const std::vector<Shown> shownCases = {
    {"plain ASCII", "run.log", "run.log"},
    {"a line end", "a\nb", "a\\nb"},
    {"a carriage return and a tab", "a\rb\tc", "a\\rb\\tc"},
    {"ESC starting a colour", "a\x1b[31mb", "a\\x1b[31mb"},
    {"BEL", "a\x07", "a\\x07"},
    {"NUL (in a token read from a file)", "a\0b"s, "a\\x00b"},
    {"DEL", "a\x7f", "a\\x7f"},
    {"a double quote", "say \"hi\"", "say \\\"hi\\\""},
    {"a backslash, also before what looks like an escape", "a\\x41\\n", "a\\\\x41\\\\n"},
    {"valid UTF-8 stays: 2, 3 and 4 bytes", "Z\xc3\xbcrich \xe6\x97\xa5 \xf0\x9f\x8c\x8d", "Z\xc3\xbcrich \xe6\x97\xa5 \xf0\x9f\x8c\x8d"},
    {"a stray byte >= 0x80", "a\xff" "b", "a\\xffb"},
    {"a lone continuation byte", "\x80", "\\x80"},
    {"a sequence cut short, then ASCII", "\xc3" "a", "\\xc3a"},
    {"a sequence cut at the end", "a\xe6\x97", "a\\xe6\\x97"},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"a C1 control as valid UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
    {"a lone 8-bit CSI", "\x9b" "2J", "\\x9b2J"},
    {"the line separator", "a\xe2\x80\xa8" "b", "a\\xe2\\x80\\xa8b"},
    {"a right-to-left override", "\xe2\x80\xae" "gpj.exe", "\\xe2\\x80\\xaegpj.exe"},
    {"a right-to-left isolate", "\xe2\x81\xa7", "\\xe2\\x81\\xa7"},
};

TEST(QuotedText, EachControlQuoteAndStrayByteIsShownByItsEscape) {
    for (const Shown& c : shownCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escapedText(c.bytes), c.shown);
        EXPECT_EQ(quote(c.bytes), "\"" + c.shown + "\"");
        // Also holds unescaped to the hand-written table, since the random test relies on it.
        EXPECT_EQ(unescaped(c.shown), c.bytes);
        char buf[64];
        ASSERT_LE(c.shown.size(), sizeof buf);
        // escapeInto returns the length it wrote, so the text is taken by length and not up to a
        // NUL.
        EXPECT_EQ(std::string(buf, escapeInto(c.bytes, buf, sizeof buf)), c.shown);
    }
}

// Bytes drawn mostly from the ones that need care.
std::string randomBytes(std::mt19937& gen) {
    // Characters with escapes of their own, mixed with lead and continuation bytes of UTF-8, so
    // that neighbours often form whole, broken or forbidden sequences.
    static const std::string pool = "a\\\"\n\r\t\x1b\x07\x7f\xc2\xc3\xe2\xed\xf0\xf4\x80\x9b\xa0\xa8\xae\xbf\xff"s + '\0';
    // Both bounds are inclusive, so pick can return pool.size(), one past the last index. That
    // extra value stands for "any byte at all", about one draw in 24.
    std::uniform_int_distribution<std::size_t> length(0, 12), pick(0, pool.size()), any(0, 255);
    std::string s(length(gen), ' ');
    for (char& c : s) {
        const std::size_t k = pick(gen);
        c = k < pool.size() ? pool[k] : static_cast<char>(any(gen));
    }
    return s;
}

TEST(QuotedText, TheShownFormIsOneLineOfPrintableTextFromWhichTheBytesComeBack) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 gen(25);
    for (int n = 0; n < 20000; ++n) {
        const std::string s = randomBytes(gen);
        const std::string shown = escapedText(s);
        SCOPED_TRACE(shown);
        ASSERT_EQ(unescaped(shown), s);
        ASSERT_TRUE(isValidUtf8(shown));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Where char is signed, a byte of 0x80 or more would be negative and fail the
            // comparison.
            const auto b = static_cast<unsigned char>(shown[i]);
            ASSERT_TRUE(b >= 0x20 && b != 0x7f) << "byte " << i;
        }
        // A buffer too small for all of it takes whole pieces only.
        char buf[64];
        // Twelve bytes at four characters each give at most 48, so the buffer holds every form and
        // each shorter size is tried.
        for (std::size_t size = 0; size <= shown.size() && size <= sizeof buf; ++size) {
            const std::string part(buf, escapeInto(s, buf, size));
            ASSERT_LE(part.size(), size);
            ASSERT_EQ(shown.compare(0, part.size(), part), 0);
            // Catches an escape cut in the middle: "\x1" left of "\x1b" would read back as byte 1,
            // not as ESC.
            ASSERT_EQ(s.compare(0, unescaped(part).size(), unescaped(part)), 0);
        }
    }
}

TEST(QuotedText, ALongTokenIsCutBetweenCharacters) {
    // Leaves room for one more byte of the token. A two-byte character is therefore dropped whole,
    // while a line end still fits although it is shown as two characters: the limit counts the
    // token's bytes, not the shown ones.
    const std::string head(quotedTokenMost - 1, 'a');
    EXPECT_EQ(quotedToken(head + "\xc3\xa9" + "b"), "\"" + head + "...\"");
    EXPECT_EQ(quotedToken(head + "\n" + "b"), "\"" + head + "\\n...\"");
    EXPECT_EQ(quotedToken(head + "\xff\xff"), "\"" + head + "\\xff...\"");
    // One byte less in front makes the token exactly quotedTokenMost bytes long, so nothing is cut
    // and no dots appear.
    EXPECT_EQ(quotedToken(head.substr(1) + "\xc3\xa9"), "\"" + head.substr(1) + "\xc3\xa9\"");
}

// Names a file can hold (every byte but NUL and '/'), each as the one-line
// error and the signal handlers' report of where the run was show it.
const std::vector<Shown> fileNames = {
    {"a line end", "a\nb.grd", "a\\nb.grd"},
    {"ESC clearing the screen", "\x1b[2J.grd", "\\x1b[2J.grd"},
    {"BEL", "bell\x07.grd", "bell\\x07.grd"},
    {"a double quote", "x\" y.grd", "x\\\" y.grd"},
    {"a backslash", "x\\n.grd", "x\\\\n.grd"},
    {"invalid UTF-8", "\xe9t\xe9.grd", "\\xe9t\\xe9.grd"},
    {"valid UTF-8", "\xc3\xa9t\xc3\xa9.grd", "\xc3\xa9t\xc3\xa9.grd"},
};

TEST(QuotedText, AFileNameInARunTimeErrorAndInTheRunContextIsQuotedWithEscapes) {
    for (const Shown& c : fileNames) {
        SCOPED_TRACE(c.what);
        test::TestIo t;
        const std::string path = t.dir.file(c.bytes);
        // Only the name is expected in escaped form, so the temporary folder's own path must need
        // no escapes.
        const std::string shownPath = t.dir.path.string() + "/" + c.shown;
        t.io.env.fortVars["FORT3"] = path;
        try {
            // The file must not exist yet: the failed open is tested first, and the file is
            // created further down.
            inputUnit(t.io, 3);
            ADD_FAILURE() << "a missing file was opened";
        } catch (const IoError& e) {
            EXPECT_EQ(e.file, path);   // the error keeps the bytes; only its report escapes them
            EXPECT_EQ(describe(e), "lithfill2023: run-time error on unit 3 (file \"" + shownPath +
                                       "\"): cannot open the file: No such file or directory");
        }
        // A file that is there, in the report of where the run is.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        noteUnitFile(3, path.c_str());
        mirrorStep("reading", 3);
        char where[1536];
        EXPECT_EQ(std::string(where, describeRunContext(where, sizeof where)),
                  "reading unit 3 (file \"" + shownPath + "\")");
        // Otherwise later tests in this process would still find the run reading unit 3.
        mirrorStep(nullptr, 0);
    }
}

TEST(QuotedText, TheRunContextCutsALongEscapedNameWholeAndKeepsItsClosingQuote) {
    const std::string name(1000, '\x1b');
    noteUnitFile(3, name.c_str());
    mirrorStep("reading", 3);
    // The opening takes 22 characters and the closing quote and bracket 2, which leaves at most
    // 40, or ten escapes, for a name that needs 4000.
    char where[64];
    const std::string text(where, describeRunContext(where, sizeof where));
    mirrorStep(nullptr, 0);
    // rfind from position 0 can match only at the start, so this is a "starts with" check.
    EXPECT_EQ(text.rfind("reading unit 3 (file \"\\x1b", 0), 0u) << text;
    // Six characters are one whole escape plus the closing quote and bracket.
    EXPECT_EQ(text.substr(text.size() - 6), "\\x1b\")") << text;
}

} // namespace
} // namespace lf
