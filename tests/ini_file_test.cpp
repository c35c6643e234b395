/*
 * Checks how settings bytes become sections, keys and values, and how those values are then read
 * as text, flags and 32-bit integers. The in-memory tests hand bytes to FromText and look values
 * up in the result; the disk tests first write a file to the temp folder and let the constructor
 * read it. The settings texts at the top serve many rows of one table, and the outcome of a row
 * can hang on neighbouring lines, since a header governs what follows it and the first value of a
 * key wins. Each disk test uses a file stem of its own, so none touches another's file.
 */
#include "shell/ini_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using shell::IniFile;
using namespace std::string_view_literals;

// Has to differ from every value in the texts below. A lookup that gives this back proves the key
// absent, while "" proves it present without a value, as with "bare" in kFirstWins.
constexpr const char* kMissing = "<missing>";

// One lookup in one text. `text` is a view so that UTF-16 cases can hold zero bytes; the other
// members are C strings and end at their first NUL. An empty `what` carries on the case above it.
struct TextCase {
  const char* what;
  std::string_view text;
  const char* section;
  const char* key;
  const char* expected;  // kMissing: the fallback comes back
};

// The first '=' splits a line and blanks at both ends of the value go, so the last line yields
// "Kes = trune" for "name".
constexpr std::string_view kSettings =
    "[ Settings ]\n"
    "speed = 3\n"
    "  log=1\n"
    "name =  Kes = trune  \n";

// A ';' cuts a line wherever it stands, but "//" counts only behind a space, and then only its
// last occurrence: "f = 6 // one // two" keeps "6 // one". Comments are cut before a header is
// recognised, so "[Set;tings]" shrinks to "[Set", which lacks its bracket and becomes a key; "i"
// therefore stays in Commands.
constexpr std::string_view kComments =
    "[Settings] ; main block\n"
    "a = 1;note\n"
    "b = 2 // note\n"
    "c = http://host/x\n"
    "//d = 4\n"
    "  // e = 5\n"
    "f = 6 // one // two\n"
    "g = 7 ; x // y\n"
    "[Commands] // keys\n"
    "h = 8\n"
    "[Set;tings]\n"
    "i = 9\n";

// "[ Settings ]" reopens the earlier block: "x = third" comes too late, but "y = added" joins it.
// "[]" likewise returns to the unnamed section that holds the lines before any header, where
// "early" already has the value "pre".
constexpr std::string_view kFirstWins =
    "early = pre\n"
    "bare\n"
    "[Settings]\n"
    "x = first\n"
    "x = second\n"
    "[Commands]\n"
    "x = other\n"
    "[ Settings ]\n"
    "x = third\n"
    "y = added\n"
    "[]\n"
    "early = late\n";

// A UTF-8 mark is dropped at the start of a line, right after '[' and right after '='. In the
// "late" line a space comes first, so there the mark remains part of the value. The literal is
// split before "after" because 'a' and 'f' are hex digits and would otherwise extend the \xBF
// escape.
constexpr std::string_view kBytes =
    "\xEF\xBB\xBF\xEF\xBB\xBF[Settings]\n"
    "log=1\n"
    "\t\v\f key \t=\f\v val \t\r\n"
    "edge = \x08\x1Fv\x0E\n"
    "[\xA0S\xA0]\n"
    "\x85k\x85 = \xA0v\xA0\n"
    "[\xEF\xBB\xBF Named ]\n"
    "bom =\xEF\xBB\xBF" "after\n"
    "late = \xEF\xBB\xBF" "kept\n";

TEST(IniFileText, LooksUpValuesAsWritten) {
  const TextCase cases[] = {
      {"spaces around = and in brackets", kSettings, "Settings", "log", "1"},
      {"", kSettings, "Settings", "speed", "3"},
      {"value keeps inner '=' and spaces", kSettings, "Settings", "name", "Kes = trune"},
      {"key names are case-sensitive", kSettings, "Settings", "Log", kMissing},
      {"section names are case-sensitive", kSettings, "settings", "log", kMissing},
      {"';' after a value", kComments, "Settings", "a", "1"},
      {"' //' after a value", kComments, "Settings", "b", "2"},
      {"'//' without a space is text", kComments, "Settings", "c", "http://host/x"},
      {"line starting with '//' is a key", kComments, "Settings", "//d", "4"},
      {"' //' at line start drops the line", kComments, "Settings", "// e", kMissing},
      {"", kComments, "Settings", "e", kMissing},
      {"only the last ' //' starts the comment", kComments, "Settings", "f", "6 // one"},
      {"';' before ' //'", kComments, "Settings", "g", "7"},
      {"' //' after a header", kComments, "Commands", "h", "8"},
      {"'[' line cut by ';' is a key", kComments, "Commands", "[Set", ""},
      {"and opens no section", kComments, "Commands", "i", "9"},
      {"", kComments, "Set", "i", kMissing},
      {"first value wins in a block", kFirstWins, "Settings", "x", "first"},
      {"also across a reopened section", kFirstWins, "Commands", "x", "other"},
      {"reopened section takes new keys", kFirstWins, "Settings", "y", "added"},
      {"keys before any header are under \"\"", kFirstWins, "", "early", "pre"},
      {"key line without '='", kFirstWins, "", "bare", ""},
      {"", kFirstWins, "Settings", "early", kMissing},
      {"", kFirstWins, "Commands", "early", kMissing},
      {"byte-order marks before the first header", kBytes, "Settings", "log", "1"},
      {"bytes >= 0x80 are not whitespace", kBytes, "\xA0S\xA0", "\x85k\x85", "\xA0v\xA0"},
      {"whitespace bytes trimmed", kBytes, "Settings", "key", "val"},
      {"other control bytes kept", kBytes, "Settings", "edge", "\x08\x1Fv\x0E"},
      {"mark inside a header name and before a value", kBytes, "Named", "bom", "after"},
      {"mark after whitespace stays", kBytes, "Named", "late", "\xEF\xBB\xBF" "kept"},
  };
  for (const TextCase& c : cases) {
    // Section and key are part of the trace because rows with an empty `what` could not be told
    // apart by it.
    SCOPED_TRACE(std::string(c.what) + " [" + c.section + "] " + c.key);
    EXPECT_EQ(IniFile::FromText(c.text).TextValue(c.section, c.key, kMissing), c.expected);
  }
}

// The `sv` suffix and the explicit lengths keep the zero byte and the text behind it in the
// arguments, so it is the lookup that has to stop there. "Settings\0" counts 9 bytes and
// "speed\0x" counts 7.
TEST(IniFileText, SectionAndKeyEndAtNul) {
  const IniFile ini = IniFile::FromText(kSettings);
  EXPECT_EQ(ini.TextValue("Settings\0junk"sv, "log\0junk"sv, kMissing), "1");
  EXPECT_EQ(ini.TextValue(std::string("Settings\0", 9), std::string("speed\0x", 7), kMissing), "3");
}

// The bytes of `text` as UTF-16 behind its byte-order mark, in the order asked for.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    // The two bytes are swapped per 16-bit unit, never across a surrogate pair: U+1F6A8 is D83D
    // DEA8 and goes out low byte first as 3D D8 A8 DE.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// Every form an editor may save the same settings in reads as the same sections.
TEST(IniFileText, LineEndsAndEncodingsDoNotMatter) {
  const IniFile lf = IniFile::FromText("k = v\n[Settings]\nlog = 1 ; c\n[]\nflag\n[\xC3\x84]\n\xE2\x82\xAC = \xF0\x9F\x9A\xA8\n");
  // These two lookups make sure the reference itself was read properly. Without them, the
  // comparisons below would also pass if all forms were misread in the same way.
  ASSERT_EQ(lf.TextValue("Settings", "log", kMissing), "1");
  ASSERT_EQ(lf.TextValue("\xC3\x84", "\xE2\x82\xAC", kMissing), "\xF0\x9F\x9A\xA8");
  // The same settings with CR LF line ends and none after the last line. Its characters outside
  // ASCII must come out as the UTF-8 bytes in the reference, for instance U+20AC as E2 82 AC.
  const std::u16string_view text = u"k = v\r\n[Settings]\r\nlog = 1 ; c\r\n[]\r\nflag\r\n[\u00C4]\r\n\u20AC = \U0001F6A8";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // "\n\r" and "\r\r\n" in the mixed case make extra blank lines, which must add no key. The stray
  // 0x0A of the last case is half a UTF-16 unit and must not reach the value before it.
  const Case cases[] = {
      {"CR LF", "k = v\r\n[Settings]\r\nlog = 1 ; c\r\n[]\r\nflag\r\n[\xC3\x84]\r\n\xE2\x82\xAC = \xF0\x9F\x9A\xA8\r\n"},
      {"no line end after the last line", "k = v\n[Settings]\nlog = 1 ; c\n[]\nflag\n[\xC3\x84]\n\xE2\x82\xAC = \xF0\x9F\x9A\xA8"},
      {"CR alone", "k = v\r[Settings]\rlog = 1 ; c\r[]\rflag\r[\xC3\x84]\r\xE2\x82\xAC = \xF0\x9F\x9A\xA8\r"},
      {"all three mixed", "k = v\r[Settings]\r\nlog = 1 ; c\n\r[]\r\r\nflag\n[\xC3\x84]\r\xE2\x82\xAC = \xF0\x9F\x9A\xA8"},
      {"UTF-8 mark", "\xEF\xBB\xBFk = v\r\n[Settings]\r\nlog = 1 ; c\r\n[]\r\nflag\r\n[\xC3\x84]\r\n\xE2\x82\xAC = \xF0\x9F\x9A\xA8"},
      {"UTF-16, low byte first", Utf16(text, false)},
      {"UTF-16, high byte first", Utf16(text, true)},
      {"UTF-16 with CR alone", Utf16(u"k = v\r[Settings]\rlog = 1 ; c\r[]\rflag\r[\u00C4]\r\u20AC = \U0001F6A8\r", false)},
      {"UTF-16 with a stray odd byte at the end", Utf16(text, true) + "\x0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing all sections also catches a stray key or section, which lookups of known names
    // would miss.
    EXPECT_EQ(IniFile::FromText(c.bytes).sections, lf.sections);
  }
}

// Bytes that a text-mode reader or a careless decoder would treat specially.
TEST(IniFileText, BytesReadAsWritten) {
  // UTF-16 texts need the `sv` suffix, as a plain C string would end at their first zero byte. In
  // the low-byte-first surrogate case 3D D8 is the unit D83D with no second half behind it: it
  // turns into U+FFFD and the 'x' that follows survives. Writing "\0" "1" in two pieces keeps the
  // compiler from reading one octal escape.
  const TextCase cases[] = {
      {"0x1A is an ordinary byte, not the end", "[Settings]\n\x1A\nlog = 1\n", "Settings", "log", "1"},
      {"", "[Settings]\n\x1A\nlog = 1\n", "Settings", "\x1A", ""},
      {"also inside a value", "[Settings]\nname = a\x1A" "b\nlog = 1\n", "Settings", "name", "a\x1A" "b"},
      {"a lone CR ends a line", "[Settings]\nname = a\rb = c\n", "Settings", "name", "a"},
      {"", "[Settings]\nname = a\rb = c\n", "Settings", "b", "c"},
      {"UTF-16 text keeps a 0x1A character", "\xFF\xFE[\0S\0]\0\n\0\x1A\0\n\0k\0=\0\x1A\0" "1\0"sv, "S", "k", "\x1A" "1"},
      {"a lone surrogate reads as U+FFFD", "\xFF\xFEk\0=\0\x3D\xD8x\0"sv, "", "k", "\xEF\xBF\xBDx"},
      {"", "\xFE\xFF\0k\0=\xDC\x00\0x"sv, "", "k", "\xEF\xBF\xBDx"},
      {"a high surrogate at the very end", "\xFF\xFEk\0=\0x\0\x3D\xD8"sv, "", "k", "x\xEF\xBF\xBD"},
      {"only the first U+FEFF is the mark", "\xFF\xFEk\0=\0a\0\xFF\xFEx\0"sv, "", "k", "a\xEF\xBB\xBFx"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " [" + c.section + "] " + c.key);
    EXPECT_EQ(IniFile::FromText(c.text).TextValue(c.section, c.key, kMissing), c.expected);
  }
}

// Only "0", "false" in any letter case and an empty value are false. Any other text is true, even
// "no", "off" and "00".
TEST(IniFileText, FlagRule) {
  struct Case {
    const char* line;
    bool expected;
  };
  const Case cases[] = {
      {"flag = 1", true},     {"flag = 0", false},     {"flag = false", false}, {"flag = FALSE", false},
      {"flag = False", false}, {"flag = true", true},  {"flag = yes", true},    {"flag = no", true},
      {"flag = off", true},   {"flag = 00", true},     {"flag = x", true},      {"flag = falsey", true},
      {"flag =", false},      {"flag", false},
  };
  for (const Case& c : cases) {
    // Both fallbacks are tried because a key that is present never uses one: "flag =" stays false
    // with a fallback of true, while the absent key returns whichever was passed.
    for (const bool fallback : {false, true}) {
      SCOPED_TRACE(std::string(c.line) + (fallback ? " (fallback true)" : " (fallback false)"));
      const IniFile ini = IniFile::FromText(std::string("[Settings]\n") + c.line + "\n");
      EXPECT_EQ(ini.FlagValue("Settings", "flag", fallback), c.expected);
      EXPECT_EQ(ini.FlagValue("Settings", "absent", fallback), fallback);
    }
  }
}

TEST(IniFileText, IntegerRule) {
  // `expected` counts only for Value; in the other two outcomes the exception type and its text
  // are checked.
  enum class Outcome { Value, Invalid, Range };
  struct Case {
    const char* value;
    Outcome outcome;
    std::int32_t expected;
  };
  // Reading stops at the first character that is no digit, so "12abc" gives 12. The 0x prefix
  // counts only without a sign: "-0x10" is read as decimal and ends at the 'x', giving 0. Hex
  // values above 0x7FFFFFFF are refused rather than wrapped, so 0xFFFFFFFF is not -1. The last row
  // would pass for 15 if only its low 32 bits were kept.
  const Case cases[] = {
      {"76", Outcome::Value, 76},
      {"076", Outcome::Value, 76},
      {"+76", Outcome::Value, 76},
      {"0x4C", Outcome::Value, 76},
      {"0X4c", Outcome::Value, 76},
      {"0x004C", Outcome::Value, 76},
      {"-5", Outcome::Value, -5},
      {"12abc", Outcome::Value, 12},
      {"-0x10", Outcome::Value, 0},
      {"0x7FFFFFFF", Outcome::Value, 2147483647},
      {"2147483647", Outcome::Value, 2147483647},
      {"-2147483648", Outcome::Value, INT32_MIN},
      {"000000000000000000042", Outcome::Value, 42},
      {"L", Outcome::Invalid, 0},
      {"", Outcome::Invalid, 0},
      {"0x", Outcome::Invalid, 0},
      {"0xg", Outcome::Invalid, 0},
      {"0x-1", Outcome::Invalid, 0},
      {"- 5", Outcome::Invalid, 0},
      {"0x80000000", Outcome::Range, 0},
      {"0xFFFFFFFF", Outcome::Range, 0},
      {"2147483648", Outcome::Range, 0},
      {"-2147483649", Outcome::Range, 0},
      {"99999999999999999999999", Outcome::Range, 0},
      {"0x1000000000000000F", Outcome::Range, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    const IniFile ini = IniFile::FromText(std::string("[Settings]\nn = ") + c.value + "\n");
    switch (c.outcome) {
      case Outcome::Value:
        // The fallback of -1 is the expected value of no row, so returning it by mistake cannot go
        // unnoticed.
        EXPECT_EQ(ini.IntValue("Settings", "n", -1), c.expected);
        break;
      case Outcome::Invalid:
        // EXPECT_THROW would check the type alone; catching the exception also gives access to its
        // message.
        try {
          ini.IntValue("Settings", "n", -1);
          ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "setting is no integer");
        }
        break;
      case Outcome::Range:
        try {
          ini.IntValue("Settings", "n", -1);
          ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
          EXPECT_STREQ(e.what(), "setting is outside the 32-bit integers");
        }
        break;
    }
  }
}

TEST(IniFileText, MissingIntegerGivesFallback) {
  const IniFile ini = IniFile::FromText("[Settings]\nn = 5\n");
  // The extremes show that a fallback comes back unchanged, whether the key or the whole section
  // is missing.
  for (const std::int32_t fallback : {0, -7, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(ini.IntValue("Settings", "absent", fallback), fallback);
    EXPECT_EQ(ini.IntValue("Absent", "n", fallback), fallback);
  }
}

// A name with a ':' anywhere is taken as given; other names go behind the module's last backslash.
// A '/' does not count as a separator, so "D:/game/kestrune.dll" lends no folder. An empty name
// swaps the text from the module's last '.' for ".ini", even when that dot is in a folder name:
// "D:\game.v2\kestrune" becomes "D:\game.ini".
TEST(IniFilePath, FormedFromNameAndModule) {
  struct Case {
    const char* name;
    const char* module;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\cfg\\k.ini", "D:\\game\\plugins\\kestrune.dll", "C:\\cfg\\k.ini"},
      {"k:x", "D:\\game\\plugins\\kestrune.dll", "k:x"},
      {"k.ini", "D:\\game\\plugins\\kestrune.dll", "D:\\game\\plugins\\k.ini"},
      {"sub\\k.ini", "D:\\game\\plugins\\kestrune.dll", "D:\\game\\plugins\\sub\\k.ini"},
      {"k.ini", "D:/game/kestrune.dll", "k.ini"},
      {"k.ini", "", "k.ini"},
      {"", "D:\\game\\plugins\\kestrune.dll", "D:\\game\\plugins\\kestrune.ini"},
      {"", "D:\\game\\kestrune.v2.dll", "D:\\game\\kestrune.v2.ini"},
      {"", "D:\\game.v2\\kestrune", "D:\\game.ini"},
      {"", "D:\\game\\kestrune", "D:\\game\\kestrune.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "', module '" + c.module + "'");
    EXPECT_EQ(IniFile::FormPath(c.name, c.module), c.expected);
  }
}

// A file in the temp folder whose name holds a ':' so the reader takes it as
// given: on Windows the drive letter supplies it, elsewhere the file name does.
std::string TempSettingsFile(const std::string& stem) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const bool hasColon = dir.string().find(':') != std::string::npos;
  // In a folder such as /tmp the stem "a" gives "/tmp/a:kestrune.ini"; below a drive letter it
  // gives plain "a.ini", as Windows allows no ':' in an ordinary file name.
  return (dir / (stem + (hasColon ? ".ini" : ":kestrune.ini"))).string();
}

TEST(IniFileDisk, ReadsFileNamedWithColon) {
  const std::string name = TempSettingsFile("ini_file_test_read");
  {
    // Binary mode keeps the CR LF pairs as written, and the enclosing block closes the stream,
    // flushing it before the file is read.
    std::ofstream out(name, std::ios::binary);
    out << "\xEF\xBB\xBF[Settings]\r\nlog = 1\r\nport = 0x4C\r\n[Commands]\r\nname = Kes trune";
    ASSERT_TRUE(out.good());
  }
  const IniFile ini(name);
  // Removing the file before the lookups shows that they work from what the constructor has
  // loaded.
  std::filesystem::remove(name);
  EXPECT_EQ(ini.path, name);
  EXPECT_TRUE(ini.FlagValue("Settings", "log", false));
  EXPECT_EQ(ini.IntValue("Settings", "port", 0), 76);
  EXPECT_EQ(ini.TextValue("Commands", "name", kMissing), "Kes trune");
}

// Read through the system byte for byte: a 0x1A byte ends nothing, and a file
// past the limit is read up to the limit's last byte. The same bytes in memory
// read alike, as the tools take a settings file.
TEST(IniFileDisk, ReadsBytesUpToTheLimit) {
  constexpr std::size_t kLimit = IniFile::kMaxFileBytes;
  const std::string head = "[Settings]\r\nfirst = 1\r\n\x1A\r\n";
  // `head`, a comment that fills the file to `size` bytes, then `tail`.
  const auto sized = [&](std::size_t size, const std::string& tail) {
    // The 3 stands for the ';' and the CR LF around the filler, so the result is exactly `size`
    // bytes long. `size` must be at least head, tail and 3 together, or the unsigned subtraction
    // wraps.
    return head + ";" + std::string(size - head.size() - 3 - tail.size(), 'x') + "\r\n" + tail;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool readInPart;
    const char* last;
  };
  // In the third row the limit cuts "last = 12" to "last = 1"; the broken line must be dropped,
  // not read as 1. In the fourth only the LF falls away, and the CR before it already ends the
  // line, so the value counts although the file was read in part.
  const Case cases[] = {
      {"small", head + "last = 1\r\n", false, "1"},
      {"exactly the limit", sized(kLimit, "last = 1"), false, "1"},
      {"one byte more: the line it cuts is left whole", sized(kLimit + 1, "last = 12"), true, kMissing},
      {"one byte more, the LF of a CR LF: the line ends within the limit", sized(kLimit + 1, "last = 1\r\n"), true,
       "1"},
      {"far more", sized(3 * kLimit, "last = 1"), true, kMissing},
  };
  const std::string name = TempSettingsFile("ini_file_test_bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      out << c.bytes;
      ASSERT_TRUE(out.good());
    }
    const IniFile ini(name);
    EXPECT_TRUE(ini.fileRead);
    EXPECT_EQ(ini.readInPart, c.readInPart);
    // FromText has to apply the same limit as the constructor, so both are compared on identical
    // bytes.
    const IniFile inMemory = IniFile::FromText(c.bytes);
    EXPECT_EQ(inMemory.readInPart, c.readInPart);
    EXPECT_EQ(inMemory.sections, ini.sections);
    EXPECT_EQ(ini.TextValue("Settings", "first", kMissing), "1");
    // The 0x1A line is itself a key without '=', hence present and empty.
    EXPECT_EQ(ini.TextValue("Settings", "\x1A", kMissing), "");
    EXPECT_EQ(ini.TextValue("Settings", "last", kMissing), c.last);
  }
  std::filesystem::remove(name);
}

TEST(IniFileDisk, MissingFileGivesFallbacks) {
  const std::string name = TempSettingsFile("ini_file_test_absent");
  // Clears away what an earlier run may have left; removing a file that does not exist is no
  // error.
  std::filesystem::remove(name);
  const IniFile ini(name);
  EXPECT_FALSE(ini.fileRead);
  EXPECT_TRUE(ini.sections.empty());
  EXPECT_EQ(ini.TextValue("Settings", "log", kMissing), kMissing);
  EXPECT_EQ(ini.IntValue("Settings", "port", 76), 76);
  EXPECT_TRUE(ini.FlagValue("Settings", "log", true));
}

}  // namespace
