/*
 * Escapes text byte by byte into JSON strings, and builds lists of them through JsonArray, whose
 * Text calls Json.
 */
#include "text/json.hpp"

#include <cstdio>

namespace text {

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as below 0x20 and pass unchanged.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || c == '<' || c == '>' || c == '&' || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  JsonArray array;
  for (const std::string& item : items) array.Text(item);
  return array.Done();
}

}  // namespace text
