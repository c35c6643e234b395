// The settings reader on arbitrary bytes: it must never crash or read outside
// its text, and what it stored must be what its lookups give back. The light
// patterns of its model sections, and the input itself read as a pattern, must
// come out whole and within their limits or be refused. A broken rule aborts,
// so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lights/light_pattern.hpp"
#include "shell/ini_file.hpp"

namespace {

[[noreturn]] void Broken(const std::string& rule, std::string_view section, std::string_view key) {
  std::fprintf(stderr, "settings rule broken: %s (section \"%.*s\", key \"%.*s\")\n", rule.c_str(),
               static_cast<int>(section.size()), section.data(), static_cast<int>(key.size()), key.data());
  std::abort();
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Lookups stop at the first NUL of section and key, as the system's own
// settings calls do; a stored name holding a NUL is reached by its front part.
const std::string* Stored(const shell::IniFile& ini, std::string_view section, std::string_view key) {
  const auto s = ini.sections.find(std::string(UpToNul(section)));
  if (s == ini.sections.end()) return nullptr;
  const auto k = s->second.find(std::string(UpToNul(key)));
  return k == s->second.end() ? nullptr : &k->second;
}

// An unreadable number may only be reported the two ways the plugin handles.
void CheckIntValue(const shell::IniFile& ini, std::string_view section, std::string_view key, std::int32_t fallback,
                   bool present) {
  try {
    const std::int32_t value = ini.IntValue(section, key, fallback);
    if (!present && value != fallback) Broken("IntValue of a missing key is not its fallback", section, key);
  } catch (const std::invalid_argument& e) {
    if (std::strcmp(e.what(), "invalid stoi argument") != 0) Broken(std::string("invalid_argument: ") + e.what(), section, key);
    if (!present) Broken("IntValue of a missing key threw", section, key);
  } catch (const std::out_of_range& e) {
    if (std::strcmp(e.what(), "stoi argument out of range") != 0) Broken(std::string("out_of_range: ") + e.what(), section, key);
    if (!present) Broken("IntValue of a missing key threw", section, key);
  } catch (const std::exception& e) {
    Broken(std::string("IntValue threw ") + e.what(), section, key);
  } catch (...) {
    Broken("IntValue threw something that is no std::exception", section, key);
  }
}

void CheckLookups(const shell::IniFile& ini, std::string_view section, std::string_view key, std::int32_t number) {
  const std::string* stored = Stored(ini, section, key);
  const std::string_view fallback = "\x01(fallback)";
  try {
    const std::string text = ini.TextValue(section, key, fallback);
    if (stored != nullptr ? text != *stored : text != fallback) Broken("TextValue is not the stored value", section, key);
    const bool fallbackFlag = (number & 1) != 0;
    const bool flag = ini.FlagValue(section, key, fallbackFlag);
    if (stored == nullptr && flag != fallbackFlag) Broken("FlagValue of a missing key is not its fallback", section, key);
  } catch (...) {
    Broken("TextValue or FlagValue threw", section, key);
  }
  CheckIntValue(ini, section, key, number, stored != nullptr);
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
  const shell::IniFile ini = shell::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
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
      CheckLookups(ini, section, key, number);
    }
    CheckLookups(ini, section, "\x01 no such key", number);
  }
  CheckLookups(ini, "\x01 no such section", "Key", number);
  CheckLookups(ini, "Settings", "EmergencyLights", number);
  CheckLookups(ini, "Commands", "EnableEmergencyLights", number);

  std::vector<std::string> problems;
  const lights::PatternTable patterns = lights::ReadModelPatterns(ini, problems);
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckReading(text, lights::PatternKind::Siren);
  CheckReading(text, lights::PatternKind::Strobe);
  return 0;
}
