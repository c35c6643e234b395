#include "shell/ini_file.hpp"

#include <stdexcept>

#include "host/os.hpp"

namespace shell {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int64_t kIntMax = 2147483647;

// Only ASCII whitespace: bytes of UTF-8 sequences must survive trimming.
bool IsSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x20 || (b >= 0x09 && b <= 0x0D);
}

int DigitValue(char c, int base) {
  int value = base;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

bool HasHexPrefix(std::string_view text, std::size_t at) {
  return text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

// Hex only when the text itself starts with 0x; a leading 0 alone is not octal,
// so "076" reads as 76 the way users mean it.
std::int32_t ToInt32(std::string_view text) {
  const int base = HasHexPrefix(text, 0) ? 16 : 10;
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (base == 16 && HasHexPrefix(text, i)) i += 2;
  // The magnitude stops growing once it is past every int32, so long digit runs cannot overflow it.
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size() && DigitValue(text[i], base) >= 0; ++i, ++digits) {
    if (magnitude <= kIntMax + 1) magnitude = magnitude * base + DigitValue(text[i], base);
  }
  if (digits == 0) throw std::invalid_argument("setting is no integer");
  if (magnitude > (negative ? kIntMax + 1 : kIntMax)) throw std::out_of_range("setting is outside the 32-bit integers");
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool ToFlag(std::string_view text) {
  if (text.empty()) return false;
  if (text.size() == 1) return text[0] != '0';
  constexpr std::string_view kFalse = "false";
  if (text.size() != kFalse.size()) return true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kFalse[i]) return true;
  }
  return false;
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Editors save "Unicode" text as UTF-16 behind a byte-order mark, in either
// byte order; such a buffer is turned into UTF-8 (its mark left out) so that
// the rest of the reader sees the text its author wrote. A surrogate without
// its partner becomes U+FFFD; an odd last byte is no character and goes.
// False, with `text` untouched, for a buffer without either mark.
bool DecodeUtf16(std::string_view bytes, std::string& text) {
  if (bytes.size() < 2) return false;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  bool bigEndian = false;
  if (byte(0) == 0xFE && byte(1) == 0xFF) bigEndian = true;
  else if (byte(0) != 0xFF || byte(1) != 0xFE) return false;
  const auto unit = [&](std::size_t i) {
    return bigEndian ? (byte(i) << 8) | byte(i + 1) : (byte(i + 1) << 8) | byte(i);
  };
  // Each unit takes at most three bytes in UTF-8; a pair takes four for two.
  text.reserve(bytes.size() / 2 * 3);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(text, code);
  }
  return true;
}

}  // namespace

IniFile::IniFile(const std::string& name) : path(FormPath(name, os::OwnModuleFileName())) { LoadFile(); }

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.readInPart = text.size() > kMaxFileBytes;
  ini.ParseLines(text.substr(0, kMaxFileBytes), !ini.readInPart);
  return ini;
}

std::string IniFile::FormPath(std::string_view name, std::string_view modulePath) {
  if (!name.empty()) {
    if (name.find(':') != std::string_view::npos) return std::string(name);
    const std::size_t slash = modulePath.rfind('\\');
    if (slash == std::string_view::npos) return std::string(name);
    return std::string(modulePath.substr(0, slash + 1)).append(name);
  }
  // rfind reaches into folder names when the file itself has no extension; that is accepted.
  return std::string(modulePath.substr(0, modulePath.rfind('.'))).append(".ini");
}

std::string_view IniFile::TrimText(std::string_view text, bool left, bool right) {
  while (text.size() >= kByteOrderMark.size() && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  if (left) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  }
  if (right) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  }
  return text;
}

std::string IniFile::TextValue(std::string_view section, std::string_view key, std::string_view fallback) const {
  const auto s = sections.find(std::string(UpToNul(section)));
  if (s == sections.end()) return std::string(fallback);
  const auto k = s->second.find(std::string(UpToNul(key)));
  if (k == s->second.end()) return std::string(fallback);
  return k->second;
}

std::int32_t IniFile::IntValue(std::string_view section, std::string_view key, std::int32_t fallback) const {
  return ToInt32(TextValue(section, key, std::to_string(fallback)));
}

bool IniFile::FlagValue(std::string_view section, std::string_view key, bool fallback) const {
  return ToFlag(TextValue(section, key, fallback ? "1" : ""));
}

void IniFile::LoadFile() {
  // Bytes, not text mode: a 0x1A byte is no end of file, and line ends are the
  // parser's business on every system.
  std::string buffer;
  std::uint64_t fileSize = 0;
  if (!os::ReadFileStart(path, kMaxFileBytes, buffer, fileSize)) return;
  fileRead = true;
  readInPart = fileSize > kMaxFileBytes;
  if (buffer.empty()) return;
  ParseLines(buffer, !readInPart);
}

void IniFile::ParseLines(std::string_view buffer, bool lastLineWhole) {
  std::string decoded;
  if (DecodeUtf16(buffer, decoded)) buffer = decoded;
  // The size limit may have cut the last line, and cut it could read as another
  // value ("0x56" as "0x5"): it is left out.
  if (!lastLineWhole) {
    const std::size_t lastEnd = buffer.find_last_of("\r\n");
    buffer = buffer.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
  }
  // Keys before any header belong to the section named "", made on first use.
  std::map<std::string, std::string>* current = nullptr;
  while (!buffer.empty()) {
    // LF, CR LF and a lone CR each end a line; the empty line between CR and LF is skipped below.
    const std::size_t end = buffer.find_first_of("\r\n");
    std::string_view line = buffer.substr(0, end);
    buffer.remove_prefix(end == std::string_view::npos ? buffer.size() : end + 1);

    line = line.substr(0, line.find(';'));
    // " //" needs the space so that values such as URLs keep their "//".
    line = line.substr(0, line.rfind(" //"));
    line = TrimText(line, true, true);
    if (line.empty()) continue;

    if (line.front() == '[' && line.back() == ']') {
      current = &sections[std::string(TrimText(line.substr(1, line.size() - 2), true, true))];
      continue;
    }
    if (current == nullptr) current = &sections[std::string()];
    std::string_view key = line;
    std::string_view value;
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      key = TrimText(line.substr(0, equals), false, true);
      value = TrimText(line.substr(equals + 1), true, false);
    }
    // emplace leaves an existing key alone: the first value given wins.
    current->emplace(key, value);
  }
}

}  // namespace shell
