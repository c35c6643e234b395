// The page around the data: the shared style, markup and drawing script
// (page_style.css, page_drive.html, and page_car.js, page_timeline.js and
// page_drive.js as one script; the model checker page takes them too), the
// notes and the timeline in words.
#include "picture/page.hpp"

#include "page_assets.hpp"
#include "picture/timeline_drawing.hpp"

namespace preview {

std::string RenderPage(const Timeline& timeline, const Scene& scene, const std::string& notes) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     EscapeMarkup(timeline.title) + " - Kestrune preview</title>\n<style>\n" + kPageStyle +
                     "</style>\n</head>\n<body>\n" + kPageDriveMarkup;
  if (!notes.empty()) page += "<pre>" + EscapeMarkup(notes) + "</pre>\n";
  if (!timeline.frames.empty()) {
    page += "<p>" + EscapeMarkup(Summary(timeline)) + "</p>\n" +
            "<details><summary>The timeline as the terminal shows it</summary><pre>" +
            EscapeMarkup(RenderText(timeline)) + "</pre></details>\n";
  }
  page += "<script>\nconst D = " + PageData(timeline, scene) + ";\n" + kPageScript + "Drive.show(D);\n</script>\n" +
          "</body>\n</html>\n";
  return page;
}

}  // namespace preview
