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
// Mending the pack, after the check (the plan is tools/pack's PackMend):
//   8. each car: kestrune_pack_mend with its two stretches' bytes again;
//   9. each archive kestrune_pack_mended_archives names: kestrune_pack_rewrite
//      with its whole directory's bytes, which gives the pieces of the mended
//      archive (slices of the original for the page to hand to a Blob, and
//      the module's bytes through kestrune_pack_piece); an archive that
//      cannot be written goes to kestrune_pack_unwritten, which takes its
//      cars' mends back;
//  10. each loose file kestrune_pack_mended_loose names:
//      kestrune_pack_mended_file.
// A row's "car" leads back to the pairing's car, whose parts and number open
// the car's full view through kestrune_check.
// Files are named by the page's own index for them (`file`), which comes
// back in every part. Sizes and offsets travel as doubles (exact to 2^53).
// Texts are NUL-terminated; byte buffers come with their size. Each answer
// stays valid until the next call.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "picture/page.hpp"
#include "archive/archive.hpp"
#include "archive/rewrite.hpp"
#include "pack/car_check.hpp"
#include "pack/car_mend.hpp"
#include "pack/pack_mend.hpp"
#include "archive/files.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "archive/vehicle_list.hpp"

namespace {

using preview::Json;

struct Session {
  std::vector<std::vector<pack::Stored>> files;  // by the page's file index
  std::optional<pack::VehicleList> list;
  std::string listName;
  std::optional<std::string> settings;
  pack::Pairing pairing;
  std::vector<std::optional<pack::Row>> rows;  // by car
  pack::PackMend plan;              // the pack's mend, by file and entry
  std::vector<pack::Piece> pieces;  // the last archive rewritten
};

Session session;
std::string answer;

// A JSON object written member by member: one call each, so that the
// answers cost little code.
class Object {
 public:
  Object& Text(const char* key, const std::string& value) { return Raw(key, Json(value)); }
  Object& Number(const char* key, std::uint64_t value) { return Raw(key, std::to_string(value)); }
  Object& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  Object& Texts(const char* key, const std::vector<std::string>& items) {
    std::string list = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) list += ',';
      list += Json(items[i]);
    }
    list += ']';
    return Raw(key, list);
  }
  Object& Raw(const char* key, const std::string& json) {
    text_ += text_.size() > 1 ? ",\"" : "\"";
    text_ += key;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  std::string Done() { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

std::string Text(const char* text) { return text ? text : ""; }

// A JSON list of items already written as JSON.
std::string JsonItems(const std::vector<std::string>& items) {
  std::string list = "[";
  for (std::size_t i = 0; i < items.size(); ++i) list += (i ? "," : "") + items[i];
  return list + "]";
}

std::string PartJson(const std::optional<pack::Part>& part) {
  if (!part) return "null";
  return Object().Number("file", part->file).Number("offset", part->offset).Number("size", part->size).Done();
}

std::string NumberJson(const std::optional<std::uint16_t>& number) {
  return number ? std::to_string(*number) : "null";
}

const char* OutcomeWord(pack::Outcome outcome) {
  switch (outcome) {
    case pack::Outcome::lights: return "lights";
    case pack::Outcome::lightsPartly: return "partly";
    case pack::Outcome::neverLights: return "neverLights";
    case pack::Outcome::noLightNodes: return "noLightNodes";
    case pack::Outcome::damaged: return "damaged";
    case pack::Outcome::missing: break;
  }
  return "missing";
}

// A row, with what the pack's mend made of its car or waits for once the
// pack is mended.
std::string RowJson(const pack::Row& row, bool fromArchive) {
  Object object;
  object.Number("car", row.car)
      .Raw("number", NumberJson(row.number))
      .Text("model", row.model)
      .Text("dictionary", row.dictionary)
      .Texts("nodes", row.nodes)
      .Texts("lit", row.lit)
      .Text("outcome", OutcomeWord(row.outcome))
      .Bool("hasLightNodes", pack::HasLightNodes(row))
      .Text("text", pack::OutcomeText(row, fromArchive));
  if (!row.mend.empty()) object.Text("mend", row.mend);
  return object.Done();
}

std::string DirectoryJson(const pack::Directory& directory) {
  return Object()
      .Number("need", 0)
      .Text("what", directory.what)
      .Bool("readDirectoryFile", directory.readDirectoryFile)
      .Number("entries", directory.entries.size())
      .Texts("problems", directory.problems)
      .Done();
}

// The files of the page's file `file`, emptied for new ones.
std::vector<pack::Stored>& Slot(int file) {
  if (file < 0 || file > 1000000) throw std::out_of_range("no such file");
  if (session.files.size() <= static_cast<std::size_t>(file)) session.files.resize(static_cast<std::size_t>(file) + 1);
  std::vector<pack::Stored>& slot = session.files[static_cast<std::size_t>(file)];
  slot.clear();
  return slot;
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
  return Answer([&] { return Object().Text("kind", pack::KindWord(pack::KindOf(Text(name)))).Done(); });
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
    if (directory.need) return Object().Number("need", directory.need).Done();
    std::vector<pack::Stored>& stored = Slot(file);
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
    std::vector<pack::Stored>& stored = Slot(file);
    pack::AddArchive(stored, static_cast<std::size_t>(file), Text(archiveName), read);
    return DirectoryJson(read);
  });
}

// A loose model or dictionary file, `path` as the page shows it (a folder's
// files with their relative path). → {"kind": as kestrune_pack_kind}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_loose(int file, const char* path, double size) {
  return Answer([&] {
    std::vector<pack::Stored>& stored = Slot(file);
    pack::AddLoose(stored, static_cast<std::size_t>(file), Text(path), static_cast<std::uint64_t>(size));
    return Object().Text("kind", pack::KindWord(pack::KindOf(Text(path)))).Done();
  });
}

// The vehicle list's text. → {"cars": count, "problems": [lines, each with
// its line number]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_list(const char* name, const char* text, std::size_t size) {
  return Answer([&] {
    session.list = pack::ReadVehicleList({text, size}, Text(name));
    session.listName = Text(name);
    return Object().Number("cars", session.list->cars.size()).Texts("problems", session.list->problems).Done();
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
    for (const auto& stored : session.files) files.insert(files.end(), stored.begin(), stored.end());
    session.pairing = pack::Pair(files, session.list ? &*session.list : nullptr,
                                 session.listName.empty() ? "vehicles.ide" : session.listName);
    session.rows.assign(session.pairing.cars.size(), std::nullopt);
    session.plan = pack::PackMend{};
    session.pieces.clear();
    std::string cars = "[";
    for (std::size_t i = 0; i < session.pairing.cars.size(); ++i) {
      const pack::PairedCar& car = session.pairing.cars[i];
      if (i) cars += ',';
      cars += Object()
                  .Raw("number", NumberJson(car.number))
                  .Text("model", car.model)
                  .Text("dictionary", car.dictionary)
                  .Text("modelFile", car.modelFile)
                  .Text("dictionaryFile", car.dictionaryFile)
                  .Raw("modelPart", PartJson(car.modelPart))
                  .Raw("dictionaryPart", PartJson(car.dictionaryPart))
                  .Done();
    }
    return Object()
        .Bool("numbersKnown", session.pairing.numbersKnown)
        .Bool("fromArchive", session.pairing.fromArchive)
        .Texts("problems", session.pairing.problems)
        .Raw("cars", cars + "]")
        .Done();
  });
}

// Checks car `car` of the pairing from its two parts' bytes (either may be
// null when that part is missing). → its row: {"car", "number" (or null),
// "model", "dictionary", "nodes": [the light nodes it has], "lit": [those
// that light], "outcome": "lights" (every node found lights) | "partly"
// (some never do) | "neverLights" | "noLightNodes" | "damaged" | "missing",
// "hasLightNodes": bool, "text": the outcome in words}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_check(int car, const char* model, std::size_t modelSize,
                                                     const char* dictionary, std::size_t dictionarySize) {
  return Answer([&] {
    const std::size_t index = static_cast<std::size_t>(car);
    if (car < 0 || index >= session.pairing.cars.size()) {
      return std::string("{\"errors\":[\"no such car\"]}");
    }
    const std::optional<std::string_view> settings =
        session.settings ? std::optional<std::string_view>(*session.settings) : std::nullopt;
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
      if (i) json += ',';
      json += RowJson(table.rows[i], table.fromArchive);
    }
    return Object()
        .Text("summary", table.summary)
        .Text("numbers", table.numbers)
        .Bool("large", table.rows.size() > pack::kLargePack)
        .Raw("rows", json + "]")
        .Text("text", pack::TabSeparated(table))
        .Done();
  });
}

// Mends car `car` of the pairing from its two parts' bytes, with every fix
// that needs no choice, and keeps the mended files for the rewrite. →
// {"status": what the table says of it ("" when it needs nothing), "mended":
// bool, "waiting": bool (a fix waits for a choice)}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mend(int car, const char* model, std::size_t modelSize,
                                                    const char* dictionary, std::size_t dictionarySize) {
  return Answer([&] {
    const std::size_t index = static_cast<std::size_t>(car);
    if (car < 0 || index >= session.pairing.cars.size()) return std::string("{\"errors\":[\"no such car\"]}");
    const pack::PairedCar& paired = session.pairing.cars[index];
    const std::optional<std::string_view> settings =
        session.settings ? std::optional<std::string_view>(*session.settings) : std::nullopt;
    const pack::CarMend mend = session.plan.Mend(index, paired, {model, model ? modelSize : 0},
                                                 {dictionary, dictionary ? dictionarySize : 0}, settings);
    if (session.rows[index]) session.rows[index]->mend = mend.status;
    return Object().Text("status", mend.status).Bool("mended", mend.mended).Bool("waiting", mend.waiting).Done();
  });
}

// The mended archive of the page's file `file`, given its first bytes (at
// least its whole directory) and its size. → {"pieces": [{"offset", "size"}
// for a slice of the original, or {"piece": k} for the module's bytes of
// kestrune_pack_piece(k)], "entries": how many entries were mended} or
// {"errors": [the line]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_rewrite(int file, const char* head, std::size_t headSize,
                                                       double archiveSize) {
  return Answer([&] {
    if (file < 0) return std::string("{\"errors\":[\"no such file\"]}");
    const std::size_t archive = static_cast<std::size_t>(file);
    auto rewritten = session.plan.Rewrite(archive, {head, headSize}, static_cast<std::uint64_t>(archiveSize));
    if (const auto* error = std::get_if<std::string>(&rewritten)) return "{\"errors\":[" + Json(*error) + "]}";
    session.pieces = std::get<std::vector<pack::Piece>>(std::move(rewritten));
    std::string pieces = "[";
    for (std::size_t k = 0; k < session.pieces.size(); ++k) {
      const pack::Piece& piece = session.pieces[k];
      if (k) pieces += ',';
      pieces += piece.original ? Object().Number("offset", piece.offset).Number("size", piece.size).Done()
                               : Object().Number("piece", k).Done();
    }
    return Object().Raw("pieces", pieces + "]").Number("entries", session.plan.Replacements(archive).size()).Done();
  });
}

// The bytes of piece `k` of the last rewrite, and their size.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_piece(int k) {
  return k >= 0 && static_cast<std::size_t>(k) < session.pieces.size() ? session.pieces[static_cast<std::size_t>(k)].bytes.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE double kestrune_pack_piece_size(int k) {
  return k >= 0 && static_cast<std::size_t>(k) < session.pieces.size() ? static_cast<double>(session.pieces[static_cast<std::size_t>(k)].bytes.size()) : 0;
}

// The archives with mended entries, for kestrune_pack_rewrite. → {"archives":
// [the page's indices]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mended_archives() {
  return Answer([] {
    std::vector<std::string> archives;
    for (const std::size_t file : session.plan.Archives()) archives.push_back(std::to_string(file));
    return Object().Raw("archives", JsonItems(archives)).Done();
  });
}

// Nothing mended could be written into the page's file `file`, for the
// reason `why` (one line): the cars with a file there are mended no more,
// their rows say why, and no file of theirs is offered. → {"cars": [the
// cars' indices]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_unwritten(int file, const char* why) {
  return Answer([&] {
    if (file < 0) return std::string("{\"errors\":[\"no such file\"]}");
    std::vector<std::string> cars;
    for (const auto& [car, status] : session.plan.Unwritten(static_cast<std::size_t>(file), Text(why))) {
      if (car < session.rows.size() && session.rows[car]) session.rows[car]->mend = status;
      cars.push_back(std::to_string(car));
    }
    return Object().Raw("cars", JsonItems(cars)).Done();
  });
}

// The mended loose files: → {"files": [{"file": the page's index, "path",
// "index"}]}; their bytes through kestrune_pack_mended_file(index) and its
// size.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mended_loose() {
  return Answer([] {
    std::vector<std::string> files;
    const std::vector<const pack::MendedFile*> loose = session.plan.Loose();
    for (std::size_t i = 0; i < loose.size(); ++i) {
      const std::size_t file = loose[i]->place.file;
      const std::vector<pack::Stored>& stored = session.files.at(file);
      files.push_back(Object()
                          .Number("file", file)
                          .Text("path", stored.empty() ? loose[i]->name : stored.front().where)
                          .Number("index", i)
                          .Done());
    }
    return Object().Raw("files", JsonItems(files)).Done();
  });
}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mended_file(int i) {
  const std::vector<const pack::MendedFile*> loose = session.plan.Loose();
  return i >= 0 && static_cast<std::size_t>(i) < loose.size() ? loose[static_cast<std::size_t>(i)]->bytes.data()
                                                               : nullptr;
}
EMSCRIPTEN_KEEPALIVE double kestrune_pack_mended_file_size(int i) {
  const std::vector<const pack::MendedFile*> loose = session.plan.Loose();
  return i >= 0 && static_cast<std::size_t>(i) < loose.size()
             ? static_cast<double>(loose[static_cast<std::size_t>(i)]->bytes.size())
             : 0;
}

}  // extern "C"
