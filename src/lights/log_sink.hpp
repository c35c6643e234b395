#pragma once
// Where the light code writes its log lines; the plugin hands its log file in.

#include <cstdint>
#include <string_view>

namespace lights {

class LogSink {
 public:
  virtual void Text(std::string_view text) = 0;
  virtual void Number(std::uint32_t number) = 0;
  // Ends the line written so far.
  virtual void EndLine() = 0;

 protected:
  LogSink() = default;
  ~LogSink() = default;
};

}  // namespace lights
