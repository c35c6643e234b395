#pragma once
// The plugin's settings: an .ini file of [section] headers and key = value
// lines, read at start-up and at each reload. A missing or unreadable file is not an error; it just
// leaves every lookup to its fallback. The file is read as bytes, up to
// kMaxFileBytes (of a larger file, the lines that end within them); lines end
// at LF, CR LF or CR, and a file saved as UTF-16 with its byte-order mark reads
// as the same text in UTF-8.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace shell {

class IniFile {
 public:
  // More than start-up may spend on a settings file; a larger one is read up to here.
  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  // Reads the file that `name` designates (see FormPath) beside this module.
  explicit IniFile(const std::string& name);

  // Settings taken from the bytes of a file in memory, read as a file of
  // those bytes is read (the size limit included); `path` stays empty.
  static IniFile FromText(std::string_view text);

  // A name holding ':' is used as given; another name is placed in the module's
  // folder; no name means the module's own file name with ".ini" for its extension.
  static std::string FormPath(std::string_view name, std::string_view modulePath);

  // Leading UTF-8 byte-order marks always go; whitespace only on the chosen sides.
  static std::string_view TrimText(std::string_view text, bool left, bool right);

  // Section and key end at their first NUL. A key that is present but empty
  // yields "", not the fallback.
  std::string TextValue(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Throws std::invalid_argument or std::out_of_range when the stored text is no
  // 32-bit integer; the caller decides what that means.
  std::int32_t IntValue(std::string_view section, std::string_view key, std::int32_t fallback) const;
  bool FlagValue(std::string_view section, std::string_view key, bool fallback) const;

  std::string path;
  std::map<std::string, std::map<std::string, std::string>> sections;
  bool readInPart = false;  // the file was larger than kMaxFileBytes: only its start was read
  bool fileRead = false;    // the file was opened and read, even if empty; false for FromText

 private:
  IniFile() = default;
  void LoadFile();
  // `lastLineWhole` false: the buffer stops inside a file, so its last line may be cut.
  void ParseLines(std::string_view buffer, bool lastLineWhole);
};

}  // namespace shell
