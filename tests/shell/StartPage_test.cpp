// The start page and the title out of index.html, and the text routines
// behind them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MainFrm.h"
#include "ShellFakes.h"
#include "ShellText.h"

namespace quarlen::test {
namespace {

// TextBetween finds the first start marker, then the first end marker after it, and returns what
// lies between. The result is trimmed of spaces and control characters, and other bytes pass
// unchanged. It gives empty when either marker is missing or the end marker is empty. An empty
// start marker means the top of the text. In markers only, "#13" and "#10" mean CR and LF; an
// incomplete token such as "#1" matches literally.
TEST(ShellTextBetween, Cases) {
    const struct {
        std::string text, start, end, result;
    } cases[] = {
        {"var s = \"main?page=1\";", "\"main?page=", "\"", "1"},
        {"<title>Book</title>", "<title>", "</title>", "Book"},
        {"<title>\r\n  Book \r\n</title>", "<title>", "</title>", "Book"},
        {"<title></title>", "<title>", "</title>", ""},
        {"<TITLE>Book</TITLE>", "<title>", "</title>", ""},               // case-sensitive
        {"x</title><title>Book</title>", "<title>", "</title>", "Book"},  // end sought behind
        {"<title>A</title><title>B</title>", "<title>", "</title>", "A"},
        {"<title>no end", "<title>", "</title>", ""},
        {"text ends at <title>", "<title>", "</title>", ""},  // start marker at the very end
        {"<title>Book</title>", "<title>", "", ""},           // empty end marker
        {"  lead  |rest", "", "|", "lead"},                   // empty start marker: from the top
        {"|", "", "|", ""},
        {"", "", "", ""},
        {"xa\r\nbcz", "a#13#10", "z", "bc"},
        {"xa\r\nb#13c\rz", "a#13#10", "#13", "b#13c"},  // tokens stand for CR/LF in markers only
        {"a#13b", "#1", "b", "3"},
        {"[ \t\x01value\x1f ]", "[", "]", "value"},
        {"<title>caf\xc3\xa9 &amp; co</title>", "<title>", "</title>", "caf\xc3\xa9 &amp; co"},
    };
    // TextBetween is a member of the form, so it runs on a form built on fakes.
    Shell shell;
    for (const auto& c : cases)
        EXPECT_EQ(shell.Form.TextBetween(c.text, c.start, c.end), c.result)
            << "text [" << c.text << "] start [" << c.start << "] end [" << c.end << "]";
}

// TryStrToInt accepts an optional sign and then decimal digits, or hexadecimal after $, x, X, 0x
// or 0X, as long as the result fits 32 bits. "$80000000" is out of the positive range, but
// "-$80000000" is INT32_MIN. Blanks, trailing text, a doubled sign and a missing number all fail.
TEST(ShellText, StrToIntForms) {
    const struct {
        std::string text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"-4", true, -4},
        {"+7", true, 7},
        {"007", true, 7},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0X10", true, 16},
        {"-0x10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$80000000", false, 0},
        {"-$80000000", true, INT32_MIN},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {" 12", false, 0},
        {"2&x=3", false, 0},
        {"$G", false, 0},
        {"99999999999999999999", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        // The value is checked only on success; what a failure leaves in it is not pinned.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// ReadStartPage returns the number in the first quoted "main?page=" with its blanks and line
// breaks trimmed. It gives 1 when that is missing, unclosed or not a whole number, while zero and
// negatives pass. It also sets the caption to the title, CR or LF alone inside it made CRLF,
// converted to UTF-8 from the page's character set. "Quarlen - " is set even when there is no
// title.
TEST(ShellStartPage, PageAndTitleFromTheIndexPage) {
    const struct {
        const char* what;
        std::string html;
        int32_t page;
        std::string caption;
    } cases[] = {
        {"script argument", "<title>T</title><script>go(\"main?page=1\")</script>", 1,
         "Quarlen - T"},
        {"twelve", "<title>T</title>\"main?page=12\"", 12, "Quarlen - T"},
        {"spaces inside quotes", "<title>T</title>\"main?page=  12 \"", 12, "Quarlen - T"},
        {"line breaks inside quotes", "<title>T</title>\"main?page=\r\n12\n\"", 12, "Quarlen - T"},
        {"more query", "<title>T</title>\"main?page=2&x=3\"", 1, "Quarlen - T"},
        {"no closing quote", "<title>T</title>\"main?page=7", 1, "Quarlen - T"},
        {"zero passes", "\"main?page=0\"<title>T</title>", 0, "Quarlen - T"},
        {"negative passes", "\"main?page=-3\"", -3, "Quarlen - "},
        {"hexadecimal", "\"main?page=$10\"", 16, "Quarlen - "},
        {"empty number", "\"main?page=\"", 1, "Quarlen - "},
        {"no marker", "<title>T</title>", 1, "Quarlen - T"},
        {"upper-case title tag", "<TITLE>T</TITLE>\"main?page=3\"", 3, "Quarlen - "},
        {"title over lines", "<title>\r\nMy Book\r\n</title>", 1, "Quarlen - My Book"},
        {"LF and CR line ends", "<title>\nMy\rBook\n</title>", 1, "Quarlen - My\r\nBook"},
        {"empty title", "<title></title>", 1, "Quarlen - "},
        {"empty file", "", 1, "Quarlen - "},
        {"byte order mark kept", "\xEF\xBB\xBF<title>T</title>", 1, "Quarlen - T"},
        {"zero byte inside", std::string("<title>a\0b</title>", 19), 1,
         std::string("Quarlen - a\0b", 13)},
        // The title in the page's character set, shown in UTF-8.
        {"declared Windows-1252", "<meta charset=\"windows-1252\"><title>Caf\xE9 \x80 5</title>", 1,
         "Quarlen - Caf\u00E9 \u20AC 5"},
        {"declared in a Content-Type, read as browsers do",
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
         "<title>\x93Q\x94</title>",
         1, "Quarlen - \u201CQ\u201D"},
        {"undeclared, not UTF-8", "<title>Gr\xFC\xDF\x65</title>", 1, "Quarlen - Gr\u00FC\u00DFe"},
        {"undeclared UTF-8", "<title>Gr\u00FC\u00DFe</title>", 1, "Quarlen - Gr\u00FC\u00DFe"},
        {"declared UTF-8", "<meta charset='utf-8'><title>\u00E9</title>", 1, "Quarlen - \u00E9"},
        {"declared UTF-8 by the byte order mark", "\xEF\xBB\xBF<title>\xC3\xA9</title>", 1,
         "Quarlen - \u00E9"},
        {"declared too late", std::string(1100, ' ') + "<meta charset=utf-8><title>\xE9</title>", 1,
         "Quarlen - \u00E9"},
        {"an unknown charset counts as undeclared", "<meta charset=x-unknown><title>\xE9</title>",
         1, "Quarlen - \u00E9"},
        // The web's other charsets, multi-byte ones among them, by their labels.
        {"Shift_JIS", "<meta charset=\"Shift_JIS\"><title>\x93\xFA\x96\x7B\x82\xCC\x96\x7B</title>",
         1, "Quarlen - \u65E5\u672C\u306E\u672C"},
        {"GB2312 read as GBK", "<meta charset=gb2312><title>\xD6\xD0\xCE\xC4</title>", 1,
         "Quarlen - \u4E2D\u6587"},
        {"Big5", "<meta charset=big5><title>\xC1\x63\xC5\xE9</title>", 1, "Quarlen - \u7E41\u9AD4"},
        {"EUC-KR", "<meta charset=euc-kr><title>\xC7\xD1\xB1\xB9</title>", 1,
         "Quarlen - \uD55C\uAD6D"},
        {"KOI8-R",
         "<meta http-equiv=Content-Type content=\"text/html; charset=koi8-r\">"
         "<title>\xEB\xCE\xC9\xC7\xC1</title>",
         1, "Quarlen - \u041A\u043D\u0438\u0433\u0430"},
        {"Windows-1251", "<meta charset=windows-1251><title>\xCA\xED\xE8\xE3\xE0</title>", 1,
         "Quarlen - \u041A\u043D\u0438\u0433\u0430"},
        {"ISO-8859-7", "<meta charset=iso-8859-7><title>\xC2\xE9\xE2\xEB\xDF\xEF</title>", 1,
         "Quarlen - \u0392\u03B9\u03B2\u03BB\u03AF\u03BF"},
#ifndef _WIN32
        // Windows puts the code page's own default character in their place.
        {"bytes Shift_JIS leaves undefined, and one cut short at the end",
         "<meta charset=sjis><title>\x93\xFA\xA0\xFF\x93</title>", 1,
         "Quarlen - \u65E5\uFFFD\uFFFD\uFFFD"},
#endif
    };
    // A fresh folder and form per case, so each starts from the bare caption and the log must hold
    // just the one SetCaption.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir.File("index.html"), c.html);
        Shell shell;
        EXPECT_EQ(shell.Form.ReadStartPage(dir.File("index.html")), c.page);
        EXPECT_EQ(shell.Window.Caption(), c.caption);
        EXPECT_EQ(shell.Log, CallLog{"SetCaption " + c.caption});
    }
}

// No file: page 1 and no SetCaption, so the caption keeps the application title.
TEST(ShellStartPage, MissingIndexGivesPageOneAndLeavesTheCaption) {
    TempDir dir;
    Shell shell;
    EXPECT_EQ(shell.Form.ReadStartPage(dir.File("index.html")), 1);
    EXPECT_EQ(shell.Window.Caption(), "Quarlen");
    EXPECT_TRUE(shell.Log.empty());
}

// An index.html that exists but cannot be opened raises EFOpenError before any caption change,
// unlike a missing one.
TEST(ShellStartPage, UnreadableIndexRaisesAndLeavesTheCaption) {
    if (RunningAsRoot()) GTEST_SKIP() << "root reads anything";
    TempDir dir;
    WriteFile(dir.File("index.html"), "<title>T</title>");
#ifdef _WIN32
    // Held open without sharing: nobody else can read it meanwhile.
    const THandle held = FileOpen(dir.File("index.html"), fmOpenRead | fmShareExclusive);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#else
    ASSERT_EQ(::chmod(dir.File("index.html").c_str(), 0), 0);
#endif
    Shell shell;
    EXPECT_THROW(shell.Form.ReadStartPage(dir.File("index.html")), EFOpenError);
    EXPECT_TRUE(shell.Log.empty());
#ifdef _WIN32
    // Released only after the check, so the open handle no longer blocks removing the temporary
    // folder.
    FileClose(held);
#endif
}

}  // namespace
}  // namespace quarlen::test
