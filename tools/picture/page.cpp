// The page around the data: the drive's style, markup and script, shared with
// the model checker page (tools/web/page: drive.css, drive.html, and
// drive_page.js bundled with the player, the 3D view and the verdict table
// it imports), three.js for the 3D view, the car's 3D data, the verdict and
// the timeline in words.
#include "picture/page.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

#include "page_assets.hpp"
#include "picture/three_assets.hpp"
#include "picture/timeline_drawing.hpp"

namespace picture {

namespace {

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

// `bytes` as one gzip member, which the browser's DecompressionStream opens:
// a car's vertex arrays and textures take a third of their size or less.
std::string Gzipped(std::string_view bytes) {
  z_stream stream{};
  // 15 + 16: the largest window, written as gzip; memory level 8 is zlib's default.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot start to compress the page's data");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("zlib could not compress the page's data");
  return out;
}

// The drawing script with three.js in the place the 3D view leaves for it.
std::string Script() {
  std::string script = kPageScript;
  const std::string_view place = "@THREE_BASE64@";
  const std::size_t at = script.find(place);
  if (at != std::string::npos) script.replace(at, place.size(), kThreeBase64);
  return script;
}

}  // namespace

std::string RenderPage(const drive::Timeline& timeline, const Scene& scene, const PageVerdict& verdict,
                       const std::string& drawable) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     EscapeMarkup(timeline.title) + " - Kestrune preview</title>\n<style>\n" + kPageStyle +
                     "</style>\n</head>\n<body>\n" + kPageDriveMarkup + "<div id=\"verdict\" hidden></div>\n";
  if (!timeline.frames.empty()) {
    page += "<p>" + EscapeMarkup(drive::Summary(timeline)) + "</p>\n" +
            "<details><summary>The timeline as the terminal shows it</summary><pre>" +
            EscapeMarkup(RenderText(timeline)) + "</pre></details>\n";
  }
  // The verdict as the checker page's module gives it: its table, or its text alone.
  text::JsonObject answer;
  VerdictMembers(answer, verdict.notes, verdict.words);
  const std::string shown = verdict.notes.empty() ? std::string("null") : answer.Done();
  // The drive's data (JSON) and the drawable's bytes, each gzipped in base64.
  page += "<script>\nconst kDriveData = \"" + Base64(Gzipped(PageData(timeline, scene))) + "\";\nconst V = " + shown +
          ";\nconst kDrawable = \"" + (drawable.empty() ? std::string() : Base64(Gzipped(drawable))) + "\";\n" +
          Script() + "Kestrune.show(kDriveData, V, kDrawable);\n</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace picture
