#pragma once
// The one JSON writer of the tools: an object member by member, an array item
// by item, in the order written, and texts escaped so that the JSON is also
// safe inside a page's <script> element. Every tool that writes JSON (the
// checker page's module, the drive page's data, the drawable's head) writes
// it with these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// A JSON string, with '<', '>' and '&' escaped too.
std::string Json(std::string_view text);

// A JSON array, item by item: each item is JSON already (a value written by
// JsonObject, JsonArray or JsonList, or a number), or a text.
class JsonArray {
 public:
  JsonArray& Add(std::string_view json) {
    if (text_.size() > 1) text_ += ',';
    text_ += json;
    return *this;
  }
  JsonArray& Text(std::string_view value) { return Add(Json(value)); }
  JsonArray& Number(std::uint64_t value) { return Add(std::to_string(value)); }
  std::string Done() const { return text_ + "]"; }

 private:
  std::string text_ = "[";
};

// Texts as a JSON array.
std::string JsonList(const std::vector<std::string>& items);

// A JSON object, member by member, in the order written.
class JsonObject {
 public:
  JsonObject& Text(const char* key, std::string_view value) { return Raw(key, Json(value)); }
  JsonObject& Number(const char* key, std::uint64_t value) { return Raw(key, std::to_string(value)); }
  JsonObject& Signed(const char* key, std::int64_t value) { return Raw(key, std::to_string(value)); }
  JsonObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObject& Texts(const char* key, const std::vector<std::string>& items) { return Raw(key, JsonList(items)); }
  // `json` is written as it is: JSON already, or null.
  JsonObject& Raw(const char* key, std::string_view json) {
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

}  // namespace text
