#pragma once
// The text that crosses between the page and the module: every answer's JSON,
// written by the tools' one JSON writer (text/json.hpp), a failed step's
// answer, and the page's "NAME<TAB>VALUE" lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/json.hpp"

namespace web {

// The answer of a step that failed: {"errors": [the line]}.
inline std::string JsonErrors(const std::string& line) { return text::JsonObject().Texts("errors", {line}).Done(); }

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
