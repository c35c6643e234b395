/*
 * Turns pattern text from the settings, such as "l100 -50 r100", into phase lists for each model
 * and back into text. ReadModelPatterns picks the sections that name a model, builds each stage's
 * keys and hands the values to ReadPattern. A bad pattern comes back as a fault with its phase,
 * which DescribeFault words for the problem list, and reading goes on with the next key. Nothing
 * is kept between calls.
 */
#include "lights/light_pattern.hpp"

namespace lights {

namespace {

constexpr std::size_t kShownPhaseBytes = 24;  // a runaway phase must not flood the log

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The position a letter names in a pattern of this kind, or -1.
int PositionOf(char letter, PatternKind kind) {
  // The index found here is what a phase stores as its position, so the order of the tables gives
  // the positions their meaning.
  if (kind == PatternKind::Siren) {
    for (std::size_t i = 0; i < kSirenPositions.size(); ++i) {
      if (kSirenPositions[i].letter == letter) return static_cast<int>(i);
    }
  } else {
    for (std::size_t i = 0; i < kStrobePositions.size(); ++i) {
      if (kStrobePositions[i].letter == letter) return static_cast<int>(i);
    }
  }
  return -1;
}

char LetterOf(std::uint8_t position, PatternKind kind) {
  // Tested before the lookup, because the dark value is not an index into either table.
  if (position == PatternPhase::kDark) return kDarkLetter;
  return kind == PatternKind::Siren ? kSirenPositions[position].letter : kStrobePositions[position].letter;
}

// Bytes a log line can show; anything else becomes '?'.
std::string Printable(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kShownPhaseBytes; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    shown += (b >= 0x20 && b < 0x7F) ? text[i] : '?';
  }
  // Cut text has at most 27 characters: 24 bytes and the dots.
  if (text.size() > kShownPhaseBytes) shown += "...";
  return shown;
}

PatternReading Fault(PatternFault fault, std::size_t phase, std::string_view text) {
  PatternReading reading;
  reading.fault = fault;
  reading.phase = phase;
  // Copied, so that the reading does not depend on the settings text staying alive.
  reading.phaseText = std::string(text);
  return reading;
}

}  // namespace

PatternReading ReadPattern(std::string_view text, PatternKind kind) {
  LightPattern pattern;
  std::size_t phase = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    const std::string_view word = text.substr(start, i - start);
    ++phase;
    // Checked before the word is decoded, so one word too many is reported as such even if it is
    // malformed, and the count never passes the limit.
    if (phase > kMaxPatternPhases) return Fault(PatternFault::TooManyPhases, phase, word);

    PatternPhase read;
    // The word holds at least one character, since it starts at a non-separator. A dark letter
    // sets no position and leaves the phase's initial one.
    if (word[0] != kDarkLetter) {
      const int position = PositionOf(word[0], kind);
      if (position < 0) return Fault(PatternFault::UnknownLetter, phase, word);
      read.position = static_cast<std::uint8_t>(position);
    }
    const std::string_view digits = word.substr(1);
    if (digits.empty() || !IsDigit(digits[0])) return Fault(PatternFault::NoLength, phase, word);
    // Past the upper limit the value stops growing, so long digit runs cannot overflow it.
    std::uint32_t ms = 0;
    // Each character is checked even after the value has stopped growing, so a stray letter behind
    // a long digit run is a BadLength, not an OutOfRange.
    for (char c : digits) {
      if (!IsDigit(c)) return Fault(PatternFault::BadLength, phase, word);
      if (ms <= kMaxPatternPhaseMs) ms = ms * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (ms < kMinPatternPhaseMs || ms > kMaxPatternPhaseMs) return Fault(PatternFault::OutOfRange, phase, word);
    read.ms = ms;
    pattern.phases[pattern.count++] = read;
  }
  // Empty text and text of blanks alone both end here; there is no phase to point at, hence 0.
  if (pattern.count == 0) return Fault(PatternFault::NoPhases, 0, {});
  PatternReading reading;
  reading.pattern = pattern;
  return reading;
}

std::string DescribeFault(const PatternReading& reading, PatternKind kind) {
  // A siren's second word "x100" reads: unknown letter 'x' in phase 2 "x100" (l, c, r or -).
  const std::string where = " in phase " + std::to_string(reading.phase) + " \"" + Printable(reading.phaseText) + "\"";
  switch (reading.fault) {
    case PatternFault::None:
      return {};
    case PatternFault::NoPhases:
      return "no phases";
    case PatternFault::UnknownLetter:
      return std::string("unknown letter '") + Printable(reading.phaseText.substr(0, 1)) + "'" + where +
             (kind == PatternKind::Siren ? " (l, c, r or -)" : " (l, r or -)");
    case PatternFault::NoLength:
      return "no length" + where;
    case PatternFault::BadLength:
      return "the length is no whole number of ms" + where;
    case PatternFault::OutOfRange:
      return "length out of range" + where + " (" + std::to_string(kMinPatternPhaseMs) + " to " +
             std::to_string(kMaxPatternPhaseMs) + " ms)";
    case PatternFault::TooManyPhases:
      return "more than " + std::to_string(kMaxPatternPhases) + " phases";
  }
  return {};
}

// Writes the form ReadPattern accepts, with single spaces and no leading zeros: a length given as
// 0100 comes out as 100.
std::string PatternText(const LightPattern& pattern, PatternKind kind) {
  std::string text;
  for (std::size_t i = 0; i < pattern.count; ++i) {
    if (i > 0) text += ' ';
    text += LetterOf(pattern.phases[i].position, kind);
    text += std::to_string(pattern.phases[i].ms);
  }
  return text;
}

std::string StagePatternKey(PatternKind kind, std::size_t stageNumber) {
  std::string key = kind == PatternKind::Siren ? kSirenPatternKey : kStrobePatternKey;
  // Stage 1 uses the bare key; stage 2 has "2" appended.
  if (stageNumber > 1) key += std::to_string(stageNumber);
  return key;
}

bool ReadModelNumber(std::string_view digits, std::uint16_t& model) {
  // Five digits reach at most 99999, so the sum cannot overflow before the 16-bit test. Refusing
  // leading zeros gives each model one spelling: "400" passes, "0400" does not, and "0" alone
  // does. On failure the caller's model is untouched.
  if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  model = static_cast<std::uint16_t>(value);
  return true;
}

std::string ModelSectionName(std::uint16_t model) { return std::string(kModelSectionPrefix) + std::to_string(model); }

std::string IgnoredPatternLineStart(std::string_view section, std::string_view key) {
  std::string start = "[" + std::string(section) + "] ";
  // Without a key only the bracketed section remains, for the caller to complete.
  if (!key.empty()) start.append(key).append(" ignored: ");
  return start;
}

PatternTable ReadModelPatterns(const SettingsSections& sections, std::vector<std::string>& problems) {
  PatternTable table;
  for (const auto& section : sections) {
    const std::string& name = section.first;
    const std::map<std::string, std::string>& keys = section.second;
    std::uint16_t model = 0;
    // A name shorter than the prefix compares unequal, so the substr below starts within the name.
    // Sections that fail either test are skipped without a problem entry.
    if (name.compare(0, kModelSectionPrefix.size(), kModelSectionPrefix) != 0) continue;
    if (!ReadModelNumber(std::string_view(name).substr(kModelSectionPrefix.size()), model)) continue;

    ModelPatterns patterns;
    patterns.stageCount = 0;
    // A missing key and a faulty pattern both leave the flag and pattern as they were; only the
    // faulty one is reported. The stage's other pattern is still read.
    const auto read = [&](PatternKind kind, std::size_t number, bool& has, LightPattern& pattern) {
      const std::string key = StagePatternKey(kind, number);
      const auto value = keys.find(key);
      if (value == keys.end()) return;
      const PatternReading reading = ReadPattern(value->second, kind);
      if (!reading.Ok()) {
        problems.push_back(IgnoredPatternLineStart(name, key) + DescribeFault(reading, kind));
        return;
      }
      has = true;
      pattern = reading.pattern;
    };
    // Stages are packed without gaps: with patterns for 1 and 3 only, stages[1] holds number 3.
    // Use the stored number, not the index, to name a stage.
    for (std::size_t number = 1; number <= kMaxLightStages; ++number) {
      StagePatterns stage;
      stage.number = static_cast<std::uint8_t>(number);
      read(PatternKind::Siren, number, stage.hasSiren, stage.siren);
      read(PatternKind::Strobe, number, stage.hasStrobe, stage.strobe);
      // Stage 1 is there even without a pattern; a later one only with one.
      if (number == 1 || stage.hasSiren || stage.hasStrobe) patterns.stages[patterns.stageCount++] = stage;
    }
    // Stage 1 is always stored first, so this looks at the right one. A section whose patterns
    // were all missing or faulty gives its model no entry.
    const StagePatterns& first = patterns.stages[0];
    if (patterns.stageCount > 1 || first.hasSiren || first.hasStrobe) table.emplace(model, patterns);
  }
  return table;
}

}  // namespace lights
