// The settings reader on arbitrary bytes: it must never crash or read outside
// its text, and what it gives back must be what the file's rules make of the
// text. The rules are checked without the reader's own code: by a second,
// plain reading of them (a line at a time, for text with LF line ends only,
// which every way of reading it agrees on), and by changes to the text that
// the rules say change nothing (CR LF for LF, a byte-order mark in front).
// The light patterns of its model sections, and the input itself read as a
// pattern, must come out whole and within their limits or be refused. A
// broken rule aborts, so that libFuzzer keeps the input.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_pattern.hpp"
#include "shell/ini_file.hpp"

namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

[[noreturn]] void Broken(const std::string& rule, std::string_view section, std::string_view key) {
  std::fprintf(stderr, "settings rule broken: %s (section \"%.*s\", key \"%.*s\")\n", rule.c_str(),
               static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()), key.data());
  std::abort();
}

// --- The rules, read a second time ---

bool Blank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
}

std::string WithoutMarks(std::string text) {
  while (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}
std::string TrimmedLeft(std::string text) {
  std::size_t from = 0;
  while (from < text.size() && Blank(text[from])) ++from;
  return text.substr(from);
}
std::string TrimmedRight(std::string text) {
  while (!text.empty() && Blank(text.back())) text.pop_back();
  return text;
}

// What the rules make of a text whose lines end at LF alone.
Sections RulesRead(std::string_view text) {
  Sections read;
  std::string section;  // keys before any header belong to the section named ""
  std::size_t at = 0;
  while (at < text.size()) {
    std::string line;
    while (at < text.size() && text[at] != '\n') line += text[at++];
    ++at;
    const std::size_t semicolon = line.find(';');
    if (semicolon != std::string::npos) line.erase(semicolon);
    for (std::size_t i = line.size(); i >= 3; --i) {  // the last " //" and all after it
      if (line.compare(i - 3, 3, " //") == 0) {
        line.erase(i - 3);
        break;
      }
    }
    line = TrimmedRight(TrimmedLeft(WithoutMarks(line)));
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = TrimmedRight(TrimmedLeft(WithoutMarks(line.substr(1, line.size() - 2))));
      read[section];
      continue;
    }
    std::string key = line;
    std::string value;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      key = TrimmedRight(WithoutMarks(line.substr(0, equals)));
      value = TrimmedLeft(WithoutMarks(line.substr(equals + 1)));
    }
    auto& keys = read[section];
    if (keys.count(key) == 0) keys[key] = value;  // the first value of a key wins
  }
  return read;
}

// The integer rule: decimal, or hexadecimal after a leading 0x; whitespace
// and a sign may only lead a decimal number; trailing text is ignored.
enum class Number { Ok, NoDigits, OutOfRange };
Number RulesInt(std::string_view text, std::int32_t& value) {
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::size_t at = hex ? 2 : 0;
  bool negative = false;
  if (!hex) {
    while (at < text.size() && Blank(text[at])) ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  }
  // from_chars takes digits alone: no sign, no prefix, no blanks.
  if (at >= text.size() || text[at] == '+' || text[at] == '-') return Number::NoDigits;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (error == std::errc::invalid_argument) return Number::NoDigits;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  if (error == std::errc::result_out_of_range || magnitude > limit) return Number::OutOfRange;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
  return Number::Ok;
}

// The boolean rule: false for nothing, for "0" and for "false" in any case.
bool RulesFlag(std::string_view text) {
  if (text.empty()) return false;
  if (text == "0") return false;
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower != "false";
}

std::string UpToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The reader's three lookups of one section and key against what the rules read.
void CheckLookups(const shell::IniFile& ini, const Sections& read, std::string_view section, std::string_view key,
                  std::int32_t number) {
  const std::string* stored = nullptr;  // names end at their first NUL
  const auto s = read.find(UpToNul(section));
  if (s != read.end()) {
    const auto k = s->second.find(UpToNul(key));
    if (k != s->second.end()) stored = &k->second;
  }
  const std::string fallback = "\x01(fallback)";
  try {
    if (ini.TextValue(section, key, fallback) != (stored != nullptr ? *stored : fallback)) {
      Broken("TextValue is not the value the rules read", section, key);
    }
    for (const bool fallbackFlag : {false, true}) {
      if (ini.FlagValue(section, key, fallbackFlag) != (stored != nullptr ? RulesFlag(*stored) : fallbackFlag)) {
        Broken("FlagValue is not what the boolean rule makes of the value", section, key);
      }
    }
  } catch (...) {
    Broken("TextValue or FlagValue threw", section, key);
  }
  std::int32_t expected = number;
  const Number kind = stored != nullptr ? RulesInt(*stored, expected) : Number::Ok;
  try {
    const std::int32_t value = ini.IntValue(section, key, number);
    if (kind != Number::Ok) Broken("IntValue read a value that the integer rule refuses", section, key);
    if (value != expected) Broken("IntValue is not what the integer rule makes of the value", section, key);
  } catch (const std::invalid_argument&) {
    if (kind != Number::NoDigits) Broken("IntValue found no number where the integer rule does", section, key);
  } catch (const std::out_of_range&) {
    if (kind != Number::OutOfRange) Broken("IntValue found a number out of range that the rule does not", section, key);
  } catch (const std::exception& e) {
    Broken(std::string("IntValue threw ") + e.what(), section, key);
  } catch (...) {
    Broken("IntValue threw something that is no std::exception", section, key);
  }
}

bool StartsAsUtf16(std::string_view text) {
  return text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}

// Every way of reading a file agrees on text with LF line ends that is no UTF-16.
bool PlainText(std::string_view text) { return !StartsAsUtf16(text) && text.find('\r') == std::string_view::npos; }

std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void CheckPattern(const lights::LightPattern& pattern, lights::PatternKind kind, std::string_view where) {
  const std::size_t positions =
      kind == lights::PatternKind::Siren ? lights::kSirenPositions.size() : lights::kStrobePositions.size();
  if (pattern.count == 0 || pattern.count > lights::kMaxPatternPhases) Broken("a pattern's phase count", where, "");
  for (std::size_t i = 0; i < pattern.count; ++i) {
    const lights::PatternPhase& phase = pattern.phases[i];
    if (phase.position != lights::PatternPhase::kDark && phase.position >= positions) {
      Broken("a pattern phase's node", where, "");
    }
    if (phase.ms < lights::kMinPatternPhaseMs || phase.ms > lights::kMaxPatternPhaseMs) {
      Broken("a pattern phase's length", where, "");
    }
  }
  // Written back and read again, a pattern is the same pattern.
  const lights::PatternReading again = lights::ReadPattern(lights::PatternText(pattern, kind), kind);
  if (!again.Ok() || again.pattern.count != pattern.count) Broken("a pattern does not read back", where, "");
  for (std::size_t i = 0; i < pattern.count; ++i) {
    if (again.pattern.phases[i].position != pattern.phases[i].position ||
        again.pattern.phases[i].ms != pattern.phases[i].ms) {
      Broken("a pattern does not read back", where, "");
    }
  }
}

void CheckReading(std::string_view text, lights::PatternKind kind) {
  const lights::PatternReading reading = lights::ReadPattern(text, kind);
  if (reading.Ok()) {
    CheckPattern(reading.pattern, kind, "(input)");
    return;
  }
  if (reading.pattern.count != 0) Broken("a refused pattern was half read", "(input)", "");
  const std::string said = lights::DescribeFault(reading, kind);
  if (said.empty() || said.find('\n') != std::string::npos) Broken("a pattern fault is no one-line text", "(input)", "");
  for (char c : said) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      Broken("a pattern fault puts unprintable bytes into the log", "(input)", "");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands over a heap copy of exactly the input's size, so any read past its end is seen.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const shell::IniFile ini = shell::IniFile::FromText(text);
  if (!ini.path.empty()) Broken("settings from text have a path", "", "");

  std::int32_t number = 0;
  if (size >= 4) std::memcpy(&number, data, sizeof number);

  for (const auto& [section, keys] : ini.sections) {
    if (section.find('\n') != std::string::npos || section.find(';') != std::string::npos) {
      Broken("a section name holds a line end or a comment", section, "");
    }
    for (const auto& [key, value] : keys) {
      if (key.find('=') != std::string::npos) Broken("a key holds '='", section, key);
      for (const std::string* part : {&key, &value}) {
        if (part->find('\n') != std::string::npos || part->find(';') != std::string::npos) {
          Broken("a key or value holds a line end or a comment", section, key);
        }
      }
    }
  }

  if (!StartsAsUtf16(text)) {
    // CR LF line ends read as LF ones; a UTF-8 byte-order mark in front is no text.
    if (text.find('\r') == std::string_view::npos && shell::IniFile::FromText(WithCrLf(text)).sections != ini.sections) {
      Broken("CR LF line ends read otherwise than LF ones", "", "");
    }
    if (shell::IniFile::FromText("\xEF\xBB\xBF" + std::string(text)).sections != ini.sections) {
      Broken("a byte-order mark in front changes what is read", "", "");
    }
  }
  if (PlainText(text)) {
    const Sections read = RulesRead(text);
    if (read != ini.sections) Broken("the sections are not what the rules read from the text", "", "");
    // The maps are compared whole above; the lookups of a few dozen keys show
    // how values are found and converted (an unreadable number costs a thrown
    // exception, and a long input holds hundreds).
    int lookups = 0;
    for (const auto& [section, keys] : read) {
      for (const auto& entry : keys) {
        if (++lookups > 48) break;
        CheckLookups(ini, read, section, entry.first, number);
      }
      CheckLookups(ini, read, section, "\x01 no such key", number);
    }
    CheckLookups(ini, read, "\x01 no such section", "Key", number);
    CheckLookups(ini, read, "Settings", "EmergencyLights", number);
    CheckLookups(ini, read, "Commands", "EnableEmergencyLights", number);
  }

  std::vector<std::string> problems;
  const lights::PatternTable patterns = lights::ReadModelPatterns(ini.sections, problems);
  for (const auto& [model, found] : patterns) {
    const std::string section = lights::ModelSectionName(model);
    if (ini.sections.count(section) == 0) Broken("patterns of a model without its section", section, "");
    if (found.stageCount < 1 || found.stageCount > lights::kMaxLightStages) {
      Broken("a stage count out of range", section, "");
    }
    if (found.stageCount == 1 && !found.stages[0].hasSiren && !found.stages[0].hasStrobe) {
      Broken("a model kept without patterns", section, "");
    }
    for (std::size_t s = 0; s < found.stageCount && s < lights::kMaxLightStages; ++s) {
      const lights::StagePatterns& stage = found.stages[s];
      if (s > 0 && !stage.hasSiren && !stage.hasStrobe) Broken("a later stage without patterns", section, "");
      if (s > 0 && stage.number <= found.stages[s - 1].number) Broken("stages out of order", section, "");
      if (stage.hasSiren) CheckPattern(stage.siren, lights::PatternKind::Siren, section);
      if (stage.hasStrobe) CheckPattern(stage.strobe, lights::PatternKind::Strobe, section);
    }
  }
  for (const std::string& problem : problems) {
    if (problem.rfind("[Model ", 0) != 0 || problem.find('\n') != std::string::npos) {
      Broken("a pattern problem does not name its section on one line", problem, "");
    }
  }
  CheckReading(text, lights::PatternKind::Siren);
  CheckReading(text, lights::PatternKind::Strobe);
  return 0;
}
