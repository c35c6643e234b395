/*
 * Gathers text in a fixed buffer and passes it to the file at each line end, or sooner when the
 * buffer fills up. Text and numbers alike go through Append, and Flush does the writing. The file
 * handle is also the state: while it is kNoFile, Append drops what it is given.
 */
#include "shell/log.hpp"

#include <cstring>

namespace shell {

LogFile::~LogFile() { Close(); }

void LogFile::Open(const char* name) {
  Close();
  file_ = os::CreateOutputFile(name);
}

void LogFile::OpenToAppend(const char* name) {
  Close();
  file_ = os::AppendOutputFile(name);
}

void LogFile::Close() {
  Flush();
  if (file_ != os::kNoFile) os::CloseFile(file_);
  file_ = os::kNoFile;
}

LogFile& LogFile::operator<<(std::string_view text) {
  // A line feed in the text is a line end in the file, as for EndLine.
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n')) {
    Append(text.data(), feed);
    EndLine();
    text.remove_prefix(feed + 1);
  }
  Append(text.data(), text.size());
  return *this;
}

// Digits come out lowest first, so they fill the array from its end: 405 puts 5, 0 and 4 at
// indexes 19, 18 and 17. The do loop gives zero its one digit.
LogFile& LogFile::WriteNumber(unsigned long long number) {
  char digits[20];
  std::size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  Append(digits + start, sizeof digits - start);
  return *this;
}

void LogFile::EndLine() {
  Append(os::kTextLineEnd, std::strlen(os::kTextLineEnd));
  Flush();
}

void LogFile::Append(const char* bytes, std::size_t size) {
  if (file_ == os::kNoFile) return;
  while (size > 0) {
    if (used_ == sizeof line_) Flush();
    // The flush just above closes the file when a write is refused.
    if (file_ == os::kNoFile) return;
    const std::size_t part = size < sizeof line_ - used_ ? size : sizeof line_ - used_;
    std::memcpy(line_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
}

void LogFile::Flush() {
  if (file_ != os::kNoFile && used_ > 0 && !os::WriteBytes(file_, line_, used_)) {
    // A refused write leaves the log failed: no later line may appear after a hole.
    os::CloseFile(file_);
    file_ = os::kNoFile;
  }
  // Emptied even without a file, so that old bytes never reach the next one opened.
  used_ = 0;
}

namespace {
constexpr const char* kLogName = "Kestrune.log";
}  // namespace

void ReopenLog(LogFile& log) { log.OpenToAppend(kLogName); }

void OpenLog(LogFile& log) {
  log.Open(kLogName);
  log << "Version: 1.0";
  log.EndLine();
}

}  // namespace shell
