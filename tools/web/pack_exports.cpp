// The checker page's exports for a whole pack of cars: the steps of the pack
// check (tools/pack), each a synchronous call over bytes the page has read
// itself with File.slice, each answering in JSON. The module keeps what the
// steps have learnt (the archives' directories, the loose files, the vehicle
// list, the settings, the pairing and the rows) until kestrune_pack_reset.
//
// The page's order of calls:
//   1. kestrune_pack_reset, then for each file given kestrune_pack_kind;
//   2. each archive: kestrune_pack_directory with its first bytes (64 KB, say),
//      again with as many as {"need"} asks for; a version 1 archive's .dir
//      then goes to kestrune_pack_version1;
//   3. each loose model or dictionary file: kestrune_pack_loose;
//   4. the vehicle list, if given: kestrune_pack_list; settings:
//      kestrune_pack_settings;
//   5. kestrune_pack_pair: which stretch of which file each car's model and
//      dictionary are;
//   6. each car: kestrune_pack_check with those two stretches' bytes;
//   7. kestrune_pack_table: the summary, the rows by model number and the
//      tab-separated text.
// A row's "car" leads back to the pairing's car, whose parts and number open
// the car's full view through kestrune_check.
// Files are named by the page's own index for them (`file`), which comes
// back in every part. Sizes and offsets travel as doubles (exact to 2^53).
// Texts are NUL-terminated; byte buffers come with their size. Each answer
// stays valid until the next call.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "modelfile/reader.hpp"
#include "page.hpp"
#include "pack/archive.hpp"
#include "pack/car_check.hpp"
#include "pack/files.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "pack/vehicle_list.hpp"

namespace {

using preview::Json;

struct Session {
  std::map<std::size_t, std::vector<pack::Stored>> files;  // by the page's file index, in that order
  std::optional<pack::VehicleList> list;
  std::string listName;
  std::optional<std::string> settings;
  pack::Pairing pairing;
  std::vector<std::optional<pack::Row>> rows;  // by car
};

Session session;
std::string answer;

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

std::string Number(std::uint64_t n) { return std::to_string(n); }
std::string Bool(bool b) { return b ? "true" : "false"; }
std::string Text(const char* text) { return text ? text : ""; }

std::string PartJson(const std::optional<pack::Part>& part) {
  if (!part) return "null";
  return "{\"file\":" + Number(part->file) + ",\"offset\":" + Number(part->offset) + ",\"size\":" +
         Number(part->size) + "}";
}

const char* OutcomeWord(pack::Outcome outcome) {
  switch (outcome) {
    case pack::Outcome::lights: return "lights";
    case pack::Outcome::neverLights: return "neverLights";
    case pack::Outcome::noLightNodes: return "noLightNodes";
    case pack::Outcome::damaged: return "damaged";
    case pack::Outcome::missing: break;
  }
  return "missing";
}

std::string RowJson(const pack::Row& row, bool fromArchive) {
  return "{\"car\":" + Number(row.car) + ",\"number\":" + (row.number ? Number(*row.number) : "null") +
         ",\"model\":" + Json(row.model) + ",\"dictionary\":" + Json(row.dictionary) +
         ",\"nodes\":" + JsonList(row.nodes) + ",\"lit\":" + JsonList(row.lit) + ",\"outcome\":\"" +
         OutcomeWord(row.outcome) + "\",\"hasLightNodes\":" + Bool(pack::HasLightNodes(row)) +
         ",\"text\":" + Json(pack::OutcomeText(row, fromArchive)) + "}";
}

std::string DirectoryJson(const pack::Directory& directory) {
  return "{\"need\":0,\"what\":" + Json(directory.what) + ",\"readDirectoryFile\":" +
         Bool(directory.readDirectoryFile) + ",\"entries\":" + Number(directory.entries.size()) +
         ",\"problems\":" + JsonList(directory.problems) + "}";
}

template <typename Step>
const char* Answer(Step step) {
  try {
    answer = step();
  } catch (const std::exception& e) {
    answer = "{\"errors\":[" + Json(std::string("the check failed: ") + e.what()) + "]}";
  } catch (...) {
    answer = "{\"errors\":[\"the check failed\"]}";
  }
  return answer.c_str();
}

}  // namespace

extern "C" {

// Forgets every file, the list, the settings and the rows. → {}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_reset() {
  return Answer([] {
    session = Session{};
    return std::string("{}");
  });
}

// What a file is by its name. → {"kind": "model" | "dictionary" | "archive" |
// "archive directory" | "vehicle list" | "settings" | "other"}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_kind(const char* name) {
  return Answer([&] { return std::string("{\"kind\":\"") + pack::KindWord(pack::KindOf(Text(name))) + "\"}"; });
}

// An archive's directory from its first `headSize` bytes; `fileSize` is the
// whole file's; `directoryFile` the name of a .dir file given beside it, or
// null. → {"need": N} when the head is too short: call again with the first N
// bytes; otherwise {"need": 0, "what": one line ("" for a version 2 archive;
// otherwise what the file is and what is read instead), "readDirectoryFile":
// true when the .dir is to go to kestrune_pack_version1, "entries": count
// read, "problems": [lines]}. The entries are kept as file `file`'s.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_directory(int file, const char* name, const char* head,
                                                         std::size_t headSize, double fileSize,
                                                         const char* directoryFile) {
  return Answer([&] {
    const pack::Directory directory = pack::ReadDirectory({head, headSize}, static_cast<std::uint64_t>(fileSize),
                                                          Text(name), Text(directoryFile));
    if (directory.need) return "{\"need\":" + Number(directory.need) + "}";
    std::vector<pack::Stored>& stored = session.files[static_cast<std::size_t>(file)];
    stored.clear();
    pack::AddArchive(stored, static_cast<std::size_t>(file), Text(name), directory);
    return DirectoryJson(directory);
  });
}

// A version 1 archive (`file`, its name and size) read through its .dir
// file's bytes. → as kestrune_pack_directory, "need" 0 and "what" "".
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_version1(int file, const char* archiveName, double archiveSize,
                                                        const char* directory, std::size_t directorySize,
                                                        const char* directoryName) {
  return Answer([&] {
    const pack::Directory read = pack::ReadVersion1Directory(
        {directory, directorySize}, Text(directoryName), static_cast<std::uint64_t>(archiveSize), Text(archiveName));
    std::vector<pack::Stored>& stored = session.files[static_cast<std::size_t>(file)];
    stored.clear();
    pack::AddArchive(stored, static_cast<std::size_t>(file), Text(archiveName), read);
    return DirectoryJson(read);
  });
}

// A loose model or dictionary file, `path` as the page shows it (a folder's
// files with their relative path). → {"kind": as kestrune_pack_kind}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_loose(int file, const char* path, double size) {
  return Answer([&] {
    std::vector<pack::Stored>& stored = session.files[static_cast<std::size_t>(file)];
    stored.clear();
    pack::AddLoose(stored, static_cast<std::size_t>(file), Text(path), static_cast<std::uint64_t>(size));
    return std::string("{\"kind\":\"") + pack::KindWord(pack::KindOf(Text(path))) + "\"}";
  });
}

// The vehicle list's text. → {"cars": count, "problems": [lines, each with
// its line number]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_list(const char* name, const char* text, std::size_t size) {
  return Answer([&] {
    session.list = pack::ReadVehicleList({text, size}, Text(name));
    session.listName = Text(name);
    return "{\"cars\":" + Number(session.list->cars.size()) + ",\"problems\":" + JsonList(session.list->problems) +
           "}";
  });
}

// The settings file's text, whose [Model N] patterns apply to the cars of
// known number; null: none. → {}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_settings(const char* text, std::size_t size) {
  return Answer([&] {
    session.settings.reset();
    if (text) session.settings = std::string(text, size);
    return std::string("{}");
  });
}

// Pairs every car with its files. → {"numbersKnown": false without a vehicle
// list, "fromArchive": bool, "problems": [lines], "cars": [{"number": N or
// null, "model", "dictionary" (names without extension), "modelFile",
// "dictionaryFile" (with it), "modelPart", "dictionaryPart": {"file",
// "offset", "size"} or null when not among the files}]}. Clears the rows.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_pair() {
  return Answer([] {
    std::vector<pack::Stored> files;
    for (const auto& [index, stored] : session.files) files.insert(files.end(), stored.begin(), stored.end());
    session.pairing = pack::Pair(files, session.list ? &*session.list : nullptr,
                                 session.listName.empty() ? "vehicles.ide" : session.listName);
    session.rows.assign(session.pairing.cars.size(), std::nullopt);
    std::string cars = "[";
    for (std::size_t i = 0; i < session.pairing.cars.size(); ++i) {
      const pack::PairedCar& car = session.pairing.cars[i];
      cars += std::string(i ? "," : "") + "{\"number\":" + (car.number ? Number(*car.number) : "null") +
              ",\"model\":" + Json(car.model) + ",\"dictionary\":" + Json(car.dictionary) +
              ",\"modelFile\":" + Json(car.modelFile) + ",\"dictionaryFile\":" + Json(car.dictionaryFile) +
              ",\"modelPart\":" + PartJson(car.modelPart) + ",\"dictionaryPart\":" + PartJson(car.dictionaryPart) +
              "}";
    }
    return "{\"numbersKnown\":" + Bool(session.pairing.numbersKnown) + ",\"fromArchive\":" +
           Bool(session.pairing.fromArchive) + ",\"problems\":" + JsonList(session.pairing.problems) +
           ",\"cars\":" + cars + "]}";
  });
}

// Checks car `car` of the pairing from its two parts' bytes (either may be
// null when that part is missing; null with the part's size when the part is
// too large to be read, which the row then says). → its row: {"car", "number" (or null),
// "model", "dictionary", "nodes": [the light nodes it has], "lit": [those
// that light], "outcome": "lights" | "neverLights" | "noLightNodes" |
// "damaged" | "missing", "hasLightNodes": bool, "text": the outcome in words}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_check(int car, const char* model, std::size_t modelSize,
                                                     const char* dictionary, std::size_t dictionarySize) {
  return Answer([&] {
    const std::size_t index = static_cast<std::size_t>(car);
    if (car < 0 || index >= session.pairing.cars.size()) {
      return std::string("{\"errors\":[\"no such car\"]}");
    }
    const std::optional<std::string_view> settings =
        session.settings ? std::optional<std::string_view>(*session.settings) : std::nullopt;
    // A part past the readers' limit comes without its bytes (null, its size):
    // refused as the readers refuse it, unread.
    const pack::PairedCar& paired = session.pairing.cars[index];
    std::string refused;
    if (!model && paired.modelPart) refused = modelfile::SizeRefusal(modelSize, paired.modelFile);
    if (!dictionary && paired.dictionaryPart) {
      const std::string line = modelfile::SizeRefusal(dictionarySize, paired.dictionaryFile);
      refused += (refused.empty() || line.empty() ? "" : "; ") + line;
    }
    if (!refused.empty()) {
      pack::Row row;
      row.car = index;
      row.number = paired.number;
      row.model = paired.model;
      row.dictionary = paired.dictionary;
      row.outcome = pack::Outcome::damaged;
      row.detail = refused;
      session.rows[index] = row;
      return RowJson(row, session.pairing.fromArchive);
    }
    session.rows[index] = pack::CheckCar(index, session.pairing.cars[index], {model, model ? modelSize : 0},
                                         {dictionary, dictionary ? dictionarySize : 0}, settings);
    return RowJson(*session.rows[index], session.pairing.fromArchive);
  });
}

// The table of the cars checked so far. → {"summary": the line on top,
// "numbers": "" or the line saying the model numbers are unknown, "large":
// true when the page should first show only cars with light nodes, "rows":
// [rows as kestrune_pack_check gives them, by model number, else by name],
// "text": the table as tab-separated text, a header line first}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_table() {
  return Answer([] {
    std::vector<pack::Row> rows;
    for (const auto& row : session.rows) {
      if (row) rows.push_back(*row);
    }
    const pack::Table table = pack::MakeTable(rows, session.pairing.numbersKnown, session.pairing.fromArchive);
    std::string json = "[";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      json += (i ? "," : "") + RowJson(table.rows[i], table.fromArchive);
    }
    return "{\"summary\":" + Json(table.summary) + ",\"numbers\":" + Json(table.numbers) +
           ",\"large\":" + Bool(table.rows.size() > pack::kLargePack) + ",\"rows\":" + json + "],\"text\":" +
           Json(pack::TabSeparated(table)) + "}";
  });
}

}  // extern "C"
