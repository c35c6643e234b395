/*
 * Works byte by byte: the case changes touch ASCII letters alone and return a new string.
 * BaseName, Stem and Words return views into the text they are given, so that text must outlive
 * the results. Stem starts from BaseName, so a dot in a folder name is not taken for an extension.
 */
#include "text/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace text {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Stem(std::string_view path) {
  const std::string_view base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string Tenths(double value) {
  if (!std::isfinite(value)) value = 0;
  constexpr double kLimit = 1e15;  // far beyond any page, within exact integers
  // The clamp keeps the product within 1e16, which long long holds.
  const double tenths = std::nearbyint(std::clamp(value, -kLimit, kLimit) * 10);
  if (tenths == 0) return "0";
  // The sign is written apart: -0.1 is -1 tenth, and its whole part 0 would lose the minus.
  const auto whole = static_cast<long long>(std::fabs(tenths));
  std::string out = (tenths < 0 ? "-" : "") + std::to_string(whole / 10);
  if (whole % 10 != 0) out += "." + std::to_string(whole % 10);
  return out;
}

std::string Hex(std::uint64_t value) {
  // Room for "0x", 16 digits and the NUL, 19 in all.
  char out[24];
  std::snprintf(out, sizeof out, "0x%llX", static_cast<unsigned long long>(value));
  return out;
}

std::vector<std::string_view> Words(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  const auto separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
  while (i < line.size()) {
    while (i < line.size() && separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !separator(line[i])) ++i;
    // Separators at the end of a line leave nothing after them, which must not become an empty
    // word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace text
