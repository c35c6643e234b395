#pragma once
// The text that crosses between the page and the module: every answer's JSON,
// written one way (an object member by member, an array item by item, texts
// escaped by the page data's one escaper), and the page's "NAME<TAB>VALUE"
// lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/page.hpp"

namespace web {

// A JSON array, item by item: each item is JSON already (a member's value
// written by JsonObject, JsonArray or JsonList), or a text.
class JsonArray {
 public:
  JsonArray& Add(const std::string& json) {
    text_ += text_.size() > 1 ? "," : "";
    text_ += json;
    return *this;
  }
  JsonArray& Text(const std::string& value) { return Add(preview::Json(value)); }
  std::string Done() const { return text_ + "]"; }

 private:
  std::string text_ = "[";
};

inline std::string JsonList(const std::vector<std::string>& items) {
  JsonArray array;
  for (const std::string& item : items) array.Text(item);
  return array.Done();
}

// A JSON object, member by member, in the order written.
class JsonObject {
 public:
  JsonObject& Text(const char* key, const std::string& value) { return Raw(key, preview::Json(value)); }
  JsonObject& Number(const char* key, std::uint64_t value) { return Raw(key, std::to_string(value)); }
  JsonObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObject& Texts(const char* key, const std::vector<std::string>& items) { return Raw(key, JsonList(items)); }
  // `json` is written as it is: JSON already, or null.
  JsonObject& Raw(const char* key, const std::string& json) {
    text_ += text_.size() > 1 ? ",\"" : "\"";
    text_ += key;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  std::string Done() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

// The answer of a step that failed: {"errors": [the line]}.
inline std::string JsonErrors(const std::string& line) { return JsonObject().Texts("errors", {line}).Done(); }

// A text's lines, without their line ends.
inline std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// A line's text before its first tab and after it; none without a tab. The
// text after it is kept whole, empty or holding further tabs.
inline std::optional<std::pair<std::string_view, std::string_view>> AtTab(std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, tab), line.substr(tab + 1)};
}

}  // namespace web
