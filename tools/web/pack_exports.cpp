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
//   8. each car: kestrune_pack_mend_record with its two stretches' bytes
//      again, its record then kept by kestrune_pack_put_mend;
//   9. each archive kestrune_pack_mended_archives names: kestrune_pack_rewrite
//      with its first bytes, again with as many as {"need"} asks for, which
//      gives the pieces of the mended archive (slices of the original for the
//      page to hand to a Blob, and the module's bytes through
//      kestrune_pack_piece); an archive that cannot be written goes to
//      kestrune_pack_unwritten, which takes its cars' mends back;
//  10. each loose file kestrune_pack_mended_loose names:
//      kestrune_pack_mended_file.
// The page runs steps 6 and 8 in its workers, each a module of its own set up
// by steps 1-5: kestrune_pack_check and kestrune_pack_mend_record leave a
// record of the row or the mend (kestrune_pack_record), which the module on
// the page's own thread takes as its own (kestrune_pack_put_row,
// kestrune_pack_put_mend) before steps 7 and 9.
// A row's "car" leads back to the pairing's car, whose parts and number open
// the car's full view through kestrune_check.
// Files are named by the page's own index for them (`file`), which comes
// back in every part. Sizes and offsets travel as doubles (exact to 2^53).
// Texts are NUL-terminated; byte buffers come with their size. Each answer
// stays valid until the next call.
#include <algorithm>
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
#include "web/module_text.hpp"

namespace {

using web::JsonArray;
using web::JsonObject;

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

std::string Text(const char* text) { return text ? text : ""; }

std::string PartJson(const std::optional<pack::Part>& part) {
  if (!part) return "null";
  return JsonObject().Number("file", part->file).Number("offset", part->offset).Number("size", part->size).Done();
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
  JsonObject object;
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
  return JsonObject()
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

// A call the page should not have made, answered with its own words.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename Step>
const char* Answer(Step step) {
  try {
    answer = step();
  } catch (const Refused& e) {
    answer = web::JsonErrors(e.what());
  } catch (const std::exception& e) {
    answer = web::JsonErrors(std::string("the check failed: ") + e.what());
  } catch (...) {
    answer = web::JsonErrors("the check failed");
  }
  return answer.c_str();
}

// The car of the pairing at `car`; a page's index that is none throws.
std::size_t CarIndex(int car) {
  if (car < 0 || static_cast<std::size_t>(car) >= session.pairing.cars.size()) throw Refused("no such car");
  return static_cast<std::size_t>(car);
}

std::optional<std::string_view> Settings() {
  return session.settings ? std::optional<std::string_view>(*session.settings) : std::nullopt;
}

// A row or a car's mend as bytes, for one module to hand to another: the
// page's workers check and mend the cars, the module on the page's own
// thread keeps the rows and the mended files. Each text and each byte
// string goes as its length and its bytes, so that any name crosses as it is.
class Record {
 public:
  Record() = default;
  explicit Record(std::string_view bytes) : rest_(bytes) {}

  Record& Number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
  }
  Record& Text(const std::string& text) {
    Number(text.size());
    bytes_ += text;
    return *this;
  }
  Record& Texts(const std::vector<std::string>& texts) {
    Number(texts.size());
    for (const std::string& text : texts) Text(text);
    return *this;
  }
  Record& Maybe(const std::optional<std::string>& text) {
    Number(text ? 1 : 0);
    return text ? Text(*text) : *this;
  }
  const std::string& Bytes() const { return bytes_; }

  std::uint64_t ReadNumber() {
    if (rest_.size() < 8) throw std::length_error("a record cut short");
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(rest_[i])} << (8 * i);
    rest_.remove_prefix(8);
    return value;
  }
  std::string ReadText() {
    const std::uint64_t size = ReadNumber();
    if (size > rest_.size()) throw std::length_error("a record cut short");
    std::string text(rest_.substr(0, static_cast<std::size_t>(size)));
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return text;
  }
  std::vector<std::string> ReadTexts() {
    std::vector<std::string> texts(static_cast<std::size_t>(std::min<std::uint64_t>(ReadNumber(), rest_.size())));
    for (std::string& text : texts) text = ReadText();
    return texts;
  }
  std::optional<std::string> ReadMaybe() {
    if (ReadNumber() == 0) return std::nullopt;
    return ReadText();
  }

 private:
  std::string bytes_;
  std::string_view rest_;
};

constexpr std::uint64_t kNoNumber = 1 << 16;

std::string RowRecord(const pack::Row& row) {
  return Record()
      .Number(row.car)
      .Number(row.number ? *row.number : kNoNumber)
      .Text(row.model)
      .Text(row.dictionary)
      .Texts(row.nodes)
      .Texts(row.lit)
      .Number(static_cast<std::uint64_t>(row.outcome))
      .Text(row.detail)
      .Text(row.mend)
      .Bytes();
}

pack::Row ReadRowRecord(std::string_view bytes) {
  Record record(bytes);
  pack::Row row;
  row.car = CarIndex(static_cast<int>(std::min<std::uint64_t>(record.ReadNumber(), 1u << 30)));
  const std::uint64_t number = record.ReadNumber();
  if (number < kNoNumber) row.number = static_cast<std::uint16_t>(number);
  row.model = record.ReadText();
  row.dictionary = record.ReadText();
  row.nodes = record.ReadTexts();
  row.lit = record.ReadTexts();
  const std::uint64_t outcome = record.ReadNumber();
  if (outcome > static_cast<std::uint64_t>(pack::Outcome::missing)) throw std::out_of_range("no such outcome");
  row.outcome = static_cast<pack::Outcome>(outcome);
  row.detail = record.ReadText();
  row.mend = record.ReadText();
  return row;
}

std::string MendRecord(std::size_t index, const pack::CarMend& mend) {
  return Record()
      .Number(index)
      .Text(mend.status)
      .Text(mend.made)
      .Text(mend.pending)
      .Number(mend.mended)
      .Number(mend.waiting)
      .Maybe(mend.model)
      .Maybe(mend.dictionary)
      .Bytes();
}

std::pair<std::size_t, pack::CarMend> ReadMendRecord(std::string_view bytes) {
  Record record(bytes);
  const std::size_t index = CarIndex(static_cast<int>(std::min<std::uint64_t>(record.ReadNumber(), 1u << 30)));
  pack::CarMend mend;
  mend.status = record.ReadText();
  mend.made = record.ReadText();
  mend.pending = record.ReadText();
  mend.mended = record.ReadNumber() != 0;
  mend.waiting = record.ReadNumber() != 0;
  mend.model = record.ReadMaybe();
  mend.dictionary = record.ReadMaybe();
  return {index, std::move(mend)};
}

// The last row or mend as a record, for kestrune_pack_record.
std::string record;

}  // namespace

extern "C" {

// Forgets every file, the list, the settings and the rows. → {}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_reset() {
  return Answer([] {
    session = Session{};
    return JsonObject().Done();
  });
}

// What a file is by its name. → {"kind": "model" | "dictionary" | "archive" |
// "archive directory" | "vehicle list" | "settings" | "other"}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_kind(const char* name) {
  return Answer([&] { return JsonObject().Text("kind", pack::KindWord(pack::KindOf(Text(name)))).Done(); });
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
    if (directory.need) return JsonObject().Number("need", directory.need).Done();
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
    return JsonObject().Text("kind", pack::KindWord(pack::KindOf(Text(path)))).Done();
  });
}

// The vehicle list's text. → {"cars": count, "problems": [lines, each with
// its line number]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_list(const char* name, const char* text, std::size_t size) {
  return Answer([&] {
    session.list = pack::ReadVehicleList({text, size}, Text(name));
    session.listName = Text(name);
    return JsonObject().Number("cars", session.list->cars.size()).Texts("problems", session.list->problems).Done();
  });
}

// The settings file's text, whose [Model N] patterns apply to the cars of
// known number; null: none. → {}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_settings(const char* text, std::size_t size) {
  return Answer([&] {
    session.settings.reset();
    if (text) session.settings = std::string(text, size);
    return JsonObject().Done();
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
    JsonArray cars;
    for (const pack::PairedCar& car : session.pairing.cars) {
      cars.Add(JsonObject()
                  .Raw("number", NumberJson(car.number))
                  .Text("model", car.model)
                  .Text("dictionary", car.dictionary)
                  .Text("modelFile", car.modelFile)
                  .Text("dictionaryFile", car.dictionaryFile)
                  .Raw("modelPart", PartJson(car.modelPart))
                  .Raw("dictionaryPart", PartJson(car.dictionaryPart))
                  .Done());
    }
    return JsonObject()
        .Bool("numbersKnown", session.pairing.numbersKnown)
        .Bool("fromArchive", session.pairing.fromArchive)
        .Texts("problems", session.pairing.problems)
        .Raw("cars", cars.Done())
        .Done();
  });
}

// Checks car `car` of the pairing from its two parts' bytes (either may be
// null when that part is missing). → its row: {"car", "number" (or null),
// "model", "dictionary", "nodes": [the light nodes it has], "lit": [those
// that light], "outcome": "lights" (every node found lights) | "partly"
// (some never do) | "neverLights" | "noLightNodes" | "damaged" | "missing",
// "hasLightNodes": bool, "text": the outcome in words}. The row is also
// kept as a record (kestrune_pack_record) for kestrune_pack_put_row.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_check(int car, const char* model, std::size_t modelSize,
                                                     const char* dictionary, std::size_t dictionarySize) {
  return Answer([&] {
    const std::size_t index = CarIndex(car);
    session.rows[index] = pack::CheckCar(index, session.pairing.cars[index], {model, model ? modelSize : 0},
                                         {dictionary, dictionary ? dictionarySize : 0}, Settings());
    record = RowRecord(*session.rows[index]);
    return RowJson(*session.rows[index], session.pairing.fromArchive);
  });
}

// The record of the last row checked or car mended, and its size: its bytes
// go to another module of the same pack, set up by the same steps.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_record() { return record.data(); }
EMSCRIPTEN_KEEPALIVE double kestrune_pack_record_size() { return static_cast<double>(record.size()); }

// A row checked by another module (its record) taken as this one's own. →
// the row as kestrune_pack_check gives it.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_put_row(const char* bytes, std::size_t size) {
  return Answer([&] {
    pack::Row row = ReadRowRecord({bytes, size});
    const std::size_t index = row.car;
    session.rows[index] = std::move(row);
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
    JsonArray json;
    for (const pack::Row& row : table.rows) json.Add(RowJson(row, table.fromArchive));
    return JsonObject()
        .Text("summary", table.summary)
        .Text("numbers", table.numbers)
        .Bool("large", table.rows.size() > pack::kLargePack)
        .Raw("rows", json.Done())
        .Text("text", pack::TabSeparated(table))
        .Done();
  });
}

}  // extern "C"

namespace {

// Car `car` of the pairing mended from its two parts' bytes, with every fix
// that needs no choice.
pack::CarMend MendCar(std::size_t index, const char* model, std::size_t modelSize, const char* dictionary,
                      std::size_t dictionarySize) {
  return pack::MendPackCar(session.pairing.cars[index], {model, model ? modelSize : 0},
                           {dictionary, dictionary ? dictionarySize : 0}, Settings());
}

// The mend of car `index` taken into the pack's plan, and its answer.
std::string Keep(std::size_t index, pack::CarMend made) {
  const pack::CarMend mend = session.plan.Take(index, session.pairing.cars[index], std::move(made));
  if (session.rows[index]) session.rows[index]->mend = mend.status;
  return JsonObject().Text("status", mend.status).Bool("mended", mend.mended).Bool("waiting", mend.waiting).Done();
}

}  // namespace

extern "C" {

// Mends car `car` of the pairing from its two parts' bytes, with every fix
// that needs no choice. The mend is not kept here: it goes as a record
// (kestrune_pack_record) to kestrune_pack_put_mend of the module that keeps
// the pack's mended files. → {"status": what the table says of it ("" when
// it needs nothing), "mended": bool, "waiting": bool (a fix waits for a
// choice)}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mend_record(int car, const char* model, std::size_t modelSize,
                                                           const char* dictionary, std::size_t dictionarySize) {
  return Answer([&] {
    const std::size_t index = CarIndex(car);
    const pack::CarMend mend = MendCar(index, model, modelSize, dictionary, dictionarySize);
    record = MendRecord(index, mend);
    return JsonObject().Text("status", mend.status).Bool("mended", mend.mended).Bool("waiting", mend.waiting).Done();
  });
}

// A car's mend made by another module (its record) kept as this one's own,
// for the rewrite. → as kestrune_pack_mend_record.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_put_mend(const char* bytes, std::size_t size) {
  return Answer([&] {
    auto [index, mend] = ReadMendRecord({bytes, size});
    record.clear();
    return Keep(index, std::move(mend));
  });
}

// The mended archive of the page's file `file`, given its first bytes and
// its size. → {"need": N} when the head is shorter than the directory: call
// again with the first N bytes; otherwise {"pieces": [{"offset", "size"} for
// a slice of the original, or {"piece": k} for the module's bytes of
// kestrune_pack_piece(k)], "entries": how many entries were mended} or
// {"errors": [the line]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_rewrite(int file, const char* head, std::size_t headSize,
                                                       double archiveSize) {
  return Answer([&] {
    if (file < 0) throw Refused("no such file");
    const std::size_t archive = static_cast<std::size_t>(file);
    // The header alone says how long the directory is, without reading its entries.
    const std::string_view headBytes(head, headSize);
    const std::uint64_t need =
        pack::ReadDirectory(headBytes.substr(0, pack::kHeaderBytes), static_cast<std::uint64_t>(archiveSize), "").need;
    if (need > headSize) return JsonObject().Number("need", need).Done();
    auto rewritten = session.plan.Rewrite(archive, headBytes, static_cast<std::uint64_t>(archiveSize));
    if (const auto* error = std::get_if<std::string>(&rewritten)) return web::JsonErrors(*error);
    session.pieces = std::get<std::vector<pack::Piece>>(std::move(rewritten));
    JsonArray pieces;
    for (std::size_t k = 0; k < session.pieces.size(); ++k) {
      const pack::Piece& piece = session.pieces[k];
      pieces.Add(piece.original ? JsonObject().Number("offset", piece.offset).Number("size", piece.size).Done()
                                : JsonObject().Number("piece", k).Done());
    }
    return JsonObject().Raw("pieces", pieces.Done()).Number("entries", session.plan.Replacements(archive).size()).Done();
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
    JsonArray archives;
    for (const std::size_t file : session.plan.Archives()) archives.Add(std::to_string(file));
    return JsonObject().Raw("archives", archives.Done()).Done();
  });
}

// Nothing mended could be written into the page's file `file`, for the
// reason `why` (one line): the cars with a file there are mended no more,
// their rows say why, and no file of theirs is offered. → {"cars": [the
// cars' indices]}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_unwritten(int file, const char* why) {
  return Answer([&] {
    if (file < 0) throw Refused("no such file");
    JsonArray cars;
    for (const auto& [car, status] : session.plan.Unwritten(static_cast<std::size_t>(file), Text(why))) {
      if (car < session.rows.size() && session.rows[car]) session.rows[car]->mend = status;
      cars.Add(std::to_string(car));
    }
    return JsonObject().Raw("cars", cars.Done()).Done();
  });
}

// The mended loose files: → {"files": [{"file": the page's index, "path",
// "index"}]}; their bytes through kestrune_pack_mended_file(index) and its
// size.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mended_loose() {
  return Answer([] {
    JsonArray files;
    const std::vector<const pack::MendedFile*> loose = session.plan.Loose();
    for (std::size_t i = 0; i < loose.size(); ++i) {
      const std::size_t file = loose[i]->place.file;
      const std::vector<pack::Stored>& stored = session.files.at(file);
      files.Add(JsonObject()
                    .Number("file", file)
                    .Text("path", stored.empty() ? loose[i]->name : stored.front().where)
                    .Number("index", i)
                    .Done());
    }
    return JsonObject().Raw("files", files.Done()).Done();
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
