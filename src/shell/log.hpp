#pragma once
// The plugin's small text log, "Kestrune.log", written only when asked for.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "host/os.hpp"
#include "lights/log_sink.hpp"

namespace shell {

// A file written a line at a time: each line reaches the file when it ends, so
// nothing waits in memory for the unload. A file that could not be opened, or
// that refused a write, drops every later line without a word. Building the
// line takes no heap memory: the model-set handler writes from inside the host.
class LogFile final : public lights::LogSink {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Creates `name` in the current folder, or cuts it to nothing.
  void Open(const char* name);
  // Opens `name` in the current folder to write after what it holds.
  void OpenToAppend(const char* name);
  // Writes out what waits and closes the file; later lines go nowhere.
  void Close();

  // Appends the bytes as they are; a line feed among them ends a line.
  LogFile& operator<<(std::string_view text);
  // Appends the decimal digits, no sign, fill or grouping.
  template <typename Unsigned, typename = std::enable_if_t<std::is_unsigned_v<Unsigned>>>
  LogFile& operator<<(Unsigned number) {
    return WriteNumber(static_cast<unsigned long long>(number));
  }
  // Appends the system's line end and writes the line to the file.
  void EndLine() override;

  // The light code's side: the same as the operators.
  void Text(std::string_view text) override { *this << text; }
  void Number(std::uint32_t number) override { *this << number; }

 private:
  LogFile& WriteNumber(unsigned long long number);
  void Append(const char* bytes, std::size_t size);
  void Flush();

  os::FileHandle file_ = os::kNoFile;
  std::size_t used_ = 0;
  char line_[256] = {};
};

// Opens "Kestrune.log" in the current folder, truncating it, and writes the
// version line. A log that cannot be opened stays silent.
void OpenLog(LogFile& log);
// Opens "Kestrune.log" to go on after its last line, as a reload that
// switches the log on does.
void ReopenLog(LogFile& log);

}  // namespace shell
