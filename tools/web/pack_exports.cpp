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
//      again and the model maker's picks for it, its record then kept by
//      kestrune_pack_put_mend, the car's row then showing the mended files';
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
// the car's full view through kestrune_pack_open in the worker that checked
// it, which keeps each car's verdict (no bytes) so as not to judge it again.
// Files are named by the page's own index for them (`file`), which comes
// back in every part. Sizes and offsets travel as doubles (exact to 2^53).
// Texts are NUL-terminated; byte buffers come with their size. Each answer
// stays valid until the next call.
#include <algorithm>
#include <array>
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
#include "web/mend_picks.hpp"
#include "web/module_text.hpp"
#include "web/shown_car.hpp"

namespace {

using text::JsonArray;
using text::JsonObject;

struct Session {
  std::vector<std::vector<pack::Stored>> files;  // by the page's file index
  std::optional<pack::VehicleList> list;
  std::string listName;
  std::optional<std::string> settings;
  pack::Pairing pairing;
  std::vector<std::optional<pack::Row>> rows;  // by car
  // The rows as checked, of the cars whose rows now show their mended files.
  std::vector<std::optional<pack::Row>> checked;
  // By car, the verdict of each car this module checked whose two files
  // read: facts alone, no bytes, so that the car opened later is not judged
  // again (kestrune_pack_open).
  std::vector<std::optional<modelfile::Verdict>> verdicts;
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

// A row or a car's mend crossing from one module to another: the page's
// workers check and mend the cars, the module on the page's own thread keeps
// the rows and the mended files. They cross in the one form the page reads
// too, JSON (a row as the page has it, without the page's words for it),
// each struct's fields listed once (RowFields, MendFields, FixFields) for the
// writer and the reader alike. Texts cross as they are,
// byte for byte (the writer escapes only what JSON must); the mended files'
// bytes cross in base64, so that their many control bytes do not grow them
// sixfold.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t triple = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (left > 1) triple |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    if (left > 2) triple |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(triple >> 18) & 63];
    out += kBase64[(triple >> 12) & 63];
    out += left > 1 ? kBase64[(triple >> 6) & 63] : '=';
    out += left > 2 ? kBase64[triple & 63] : '=';
  }
  return out;
}

// Each byte's value as a base64 digit, or 64 for none.
const std::array<std::uint8_t, 256> kDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  for (std::uint8_t& digit : digits) digit = 64;
  for (std::uint8_t k = 0; k < 64; ++k) digits[static_cast<unsigned char>(kBase64[k])] = k;
  return digits;
}();

std::string FromBase64(std::string_view text) {
  const std::size_t padding = text.size() >= 4 ? (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=') : 0;
  if (text.size() % 4 != 0) throw std::runtime_error("a record's bytes are not base64");
  std::string out((text.size() / 4) * 3 - padding, '\0');
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const bool padded = i + k >= text.size() - padding;
      const std::uint8_t digit = padded ? 0 : kDigits[static_cast<unsigned char>(text[i + k])];
      if (digit == 64 || (padded && text[i + k] != '=')) throw std::runtime_error("a record's bytes are not base64");
      quad = (quad << 6) | digit;
    }
    for (int shift = 16; shift >= 0 && at < out.size(); shift -= 8) out[at++] = static_cast<char>((quad >> shift) & 0xFF);
  }
  return out;
}

class RecordWriter {
 public:
  void Number(const char* key, std::uint64_t value) { object_.Number(key, value); }
  void Car(const char* key, const std::size_t& car) { Number(key, car); }
  void Count(const char* key, const std::size_t& count) { Number(key, count); }
  void Flag(const char* key, const bool& flag) { object_.Bool(key, flag); }
  void ModelNumber(const char* key, const std::optional<std::uint16_t>& number) {
    object_.Raw(key, NumberJson(number));
  }
  void Outcome(const char* key, const pack::Outcome& outcome) { object_.Text(key, OutcomeWord(outcome)); }
  void Text(const char* key, const std::string& text) { object_.Text(key, text); }
  void Texts(const char* key, const std::vector<std::string>& texts) { object_.Texts(key, texts); }
  void Bytes(const char* key, const std::optional<std::string>& bytes) {
    object_.Raw(key, bytes ? text::Json(Base64(*bytes)) : "null");
  }
  void Kind(const char* key, const mend::FixKind& kind) { Number(key, static_cast<std::uint64_t>(kind)); }
  void Indexes(const char* key, const std::vector<std::uint32_t>& indexes) {
    JsonArray array;
    for (const std::uint32_t index : indexes) array.Number(index);
    object_.Raw(key, array.Done());
  }
  template <typename Fields, typename Item>
  void List(const char* key, const std::vector<Item>& items, Fields fields) {
    JsonArray array;
    for (const Item& item : items) {
      RecordWriter each;
      fields(each, item);
      array.Add(each.Done());
    }
    object_.Raw(key, array.Done());
  }
  template <typename Fields, typename Item>
  void Maybe(const char* key, const std::optional<Item>& item, Fields fields) {
    if (!item) return void(object_.Raw(key, "null"));
    RecordWriter each;
    fields(each, *item);
    object_.Raw(key, each.Done());
  }
  // Members that only the page reads, after the record's own.
  JsonObject& Object() { return object_; }
  std::string Done() const { return object_.Done(); }

 private:
  JsonObject object_;
};

// Reads an object the writer wrote, its members in the order of the same
// field list.
class RecordReader {
 public:
  explicit RecordReader(std::string_view json) : rest_(json) { Expect('{'); }

  std::uint64_t Number(const char* key) {
    Key(key);
    return Digits();
  }
  // The car of the pairing the record names; a page's index that is none throws.
  void Car(const char* key, std::size_t& car) {
    car = CarIndex(static_cast<int>(std::min<std::uint64_t>(Number(key), 1u << 30)));
  }
  void Count(const char* key, std::size_t& count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(Number(key), SIZE_MAX));
  }
  void Flag(const char* key, bool& flag) {
    Key(key);
    if (Word("true")) flag = true;
    else if (Word("false")) flag = false;
    else throw CutShort();
  }
  void ModelNumber(const char* key, std::optional<std::uint16_t>& number) {
    Key(key);
    if (Word("null")) return number.reset();
    const std::uint64_t read = Digits();
    if (read > 0xFFFF) throw std::runtime_error("no such model number");
    number = static_cast<std::uint16_t>(read);
  }
  void Outcome(const char* key, pack::Outcome& outcome) {
    Key(key);
    const std::string word = String();
    for (int k = 0; k <= static_cast<int>(pack::Outcome::missing); ++k) {
      if (word == OutcomeWord(static_cast<pack::Outcome>(k))) return void(outcome = static_cast<pack::Outcome>(k));
    }
    throw std::out_of_range("no such outcome");
  }
  void Text(const char* key, std::string& text) {
    Key(key);
    text = String();
  }
  void Texts(const char* key, std::vector<std::string>& texts) {
    Key(key);
    texts.clear();
    Items([&] { texts.push_back(String()); });
  }
  void Bytes(const char* key, std::optional<std::string>& bytes) {
    Key(key);
    if (Word("null")) return bytes.reset();
    bytes = FromBase64(String());
  }
  void Kind(const char* key, mend::FixKind& kind) {
    const std::uint64_t read = Number(key);
    // The last kind.
    if (read > static_cast<std::uint64_t>(mend::FixKind::EmptyNode)) throw std::out_of_range("no such fix");
    kind = static_cast<mend::FixKind>(read);
  }
  void Indexes(const char* key, std::vector<std::uint32_t>& indexes) {
    Key(key);
    indexes.clear();
    Items([&] { indexes.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(Digits(), UINT32_MAX))); });
  }
  template <typename Fields, typename Item>
  void Maybe(const char* key, std::optional<Item>& item, Fields fields) {
    Key(key);
    if (Word("null")) return item.reset();
    RecordReader each(rest_);
    fields(each, item.emplace());
    each.Expect('}');
    rest_ = each.rest_;
  }
  // The object's end, with nothing after it.
  void Finish() {
    Expect('}');
    if (!rest_.empty()) throw NotAsWritten();
  }

  template <typename Fields, typename Item>
  void List(const char* key, std::vector<Item>& items, Fields fields) {
    Key(key);
    items.clear();
    Items([&] {
      RecordReader each(rest_);
      fields(each, items.emplace_back());
      each.Expect('}');
      rest_ = each.rest_;
    });
  }

 private:
  static std::runtime_error CutShort() { return std::runtime_error("a record cut short"); }
  static std::runtime_error NotAsWritten() { return std::runtime_error("a record's text is not as written"); }
  void Expect(char c) {
    if (rest_.empty() || rest_.front() != c) throw CutShort();
    rest_.remove_prefix(1);
  }
  bool Word(std::string_view word) {
    if (rest_.substr(0, word.size()) != word) return false;
    rest_.remove_prefix(word.size());
    return true;
  }
  void Key(const char* key) {
    if (!first_) Expect(',');
    first_ = false;
    Expect('"');
    if (!Word(key)) throw CutShort();
    Expect('"');
    Expect(':');
  }
  std::uint64_t Digits() {
    std::uint64_t value = 0;
    std::size_t n = 0;
    while (n < rest_.size() && n < 19 && rest_[n] >= '0' && rest_[n] <= '9') value = value * 10 + static_cast<std::uint64_t>(rest_[n++] - '0');
    if (n == 0) throw CutShort();
    rest_.remove_prefix(n);
    return value;
  }
  // A string as the writer escapes it: '"' and '\' escaped, the rest of the
  // bytes below 0x20 and a few others as \u00XX, every other byte as it is.
  std::string String() {
    Expect('"');
    std::string text;
    for (;;) {
      const std::size_t plain = rest_.find_first_of("\"\\");
      if (plain == std::string_view::npos) throw CutShort();
      text.append(rest_.substr(0, plain));
      const char stop = rest_[plain];
      rest_.remove_prefix(plain + 1);
      if (stop == '"') return text;
      if (rest_.empty()) throw CutShort();
      const char escaped = rest_.front();
      rest_.remove_prefix(1);
      if (escaped == 'u') {
        const int high = rest_.size() < 4 || rest_.substr(0, 2) != "00" ? -1 : Hex(rest_[2]), low = high < 0 ? -1 : Hex(rest_[3]);
        if (low < 0) throw NotAsWritten();
        text += static_cast<char>(high * 16 + low);
        rest_.remove_prefix(4);
      } else if (escaped == '"' || escaped == '\\') {
        text += escaped;
      } else {
        throw NotAsWritten();
      }
    }
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  template <typename Item>
  void Items(Item item) {
    Expect('[');
    if (Word("]")) return;
    for (;;) {
      item();
      if (Word("]")) return;
      Expect(',');
    }
  }
  std::string_view rest_;
  bool first_ = true;
};

// A row's fields, in the order they cross; `Row` is const for the writer.
template <typename Io, typename Row>
void RowFields(Io& io, Row& row) {
  io.Car("car", row.car);
  io.ModelNumber("number", row.number);
  io.Text("model", row.model);
  io.Text("dictionary", row.dictionary);
  io.Texts("nodes", row.nodes);
  io.Texts("lit", row.lit);
  io.Outcome("outcome", row.outcome);
  io.Text("detail", row.detail);
  io.Text("mend", row.mend);
}

// A fix of a car's mend.
template <typename Io, typename Fix>
void FixFields(Io& io, Fix& fix) {
  io.Kind("kind", fix.kind);
  io.Text("node", fix.node);
  io.Texts("options", fix.options);
  io.Texts("chosen", fix.chosen);
  io.Indexes("optionFrames", fix.optionFrames);
  io.Indexes("chosenFrames", fix.chosenFrames);
  io.Flag("made", fix.made);
  io.Text("from", fix.from);
  io.Text("to", fix.to);
  io.Flag("inDictionary", fix.inDictionary);
  io.Flag("withLit", fix.withLit);
  io.Count("triangles", fix.triangles);
  io.Text("unwritten", fix.unwritten);
  io.Text("why", fix.why);
}

// A car's mend, after the index of its car.
template <typename Io, typename Mend>
void MendFields(Io& io, Mend& mend) {
  io.Flag("mended", mend.mended);
  io.Flag("waiting", mend.waiting);
  io.Bytes("modelBytes", mend.model);
  io.Bytes("dictionaryBytes", mend.dictionary);
  io.List("fixes", mend.fixes, [](auto& each, auto& fix) { FixFields(each, fix); });
  io.Texts("notes", mend.notes);
  io.Text("error", mend.error);
  io.Text("refused", mend.refused);
}

std::string RowRecord(const pack::Row& row) {
  RecordWriter writer;
  RowFields(writer, row);
  return writer.Done();
}

// A row, with what the pack's mend made of its car or waits for once the
// pack is mended: the record's fields, then the page's own words for it.
std::string RowJson(const pack::Row& row, bool fromArchive) {
  RecordWriter writer;
  RowFields(writer, row);
  writer.Object().Bool("hasLightNodes", pack::HasLightNodes(row)).Text("text", pack::OutcomeText(row, fromArchive));
  return writer.Done();
}

pack::Row ReadRowRecord(std::string_view json) {
  RecordReader reader(json);
  pack::Row row;
  RowFields(reader, row);
  reader.Finish();
  return row;
}

// A car's mend as it crosses: the mend, and the row of its mended files
// when it was mended.
struct MendMade {
  std::size_t car = 0;
  pack::CarMend mend;
  std::optional<pack::Row> after;
};

template <typename Io, typename Made>
void MadeFields(Io& io, Made& made) {
  io.Car("car", made.car);
  MendFields(io, made.mend);
  io.Maybe("after", made.after, [](auto& each, auto& row) { RowFields(each, row); });
}

std::string MendRecord(const MendMade& made) {
  RecordWriter writer;
  MadeFields(writer, made);
  return writer.Done();
}

MendMade ReadMendRecord(std::string_view json) {
  RecordReader reader(json);
  MendMade made;
  MadeFields(reader, made);
  reader.Finish();
  return made;
}

// Whether a mended car lights now: only such a car counts as mended.
bool LightsAfter(const pack::CarMend& mend, const std::optional<pack::Row>& after) {
  return mend.mended && after &&
         (after->outcome == pack::Outcome::lights || after->outcome == pack::Outcome::lightsPartly);
}

std::string MendJson(const pack::CarMend& mend, const std::optional<pack::Row>& after) {
  return JsonObject()
      .Text("status", mend.Status())
      .Bool("mended", LightsAfter(mend, after))
      .Bool("waiting", mend.waiting)
      .Done();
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
    session.checked.assign(session.pairing.cars.size(), std::nullopt);
    session.verdicts.assign(session.pairing.cars.size(), std::nullopt);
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
    pack::CheckedCar checked =
        pack::CheckPackCar(index, session.pairing.cars[index], model ? std::string(model, modelSize) : std::string(),
                           dictionary ? std::string(dictionary, dictionarySize) : std::string(), Settings());
    session.rows[index] = std::move(checked.row);
    session.verdicts[index] = std::nullopt;
    if (checked.read && checked.read->Read()) session.verdicts[index] = std::move(checked.verdict);
    record = RowRecord(*session.rows[index]);
    return RowJson(*session.rows[index], session.pairing.fromArchive);
  });
}

// Car `car` of the pairing opened in the single-car view from its two
// parts' bytes: kestrune_check's answer with the rest of its arguments, the
// car then the one the drive and the mend take. Where this module checked
// the car and the opening judges it as the row's check did (the same
// settings, the same model number where the settings are given, no pattern
// edits), the car is read again, to be drawn, but its verdict is the row's.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_open(int car, const char* model, std::size_t modelSize,
                                                    const char* modelName, const char* dictionary,
                                                    std::size_t dictionarySize, const char* dictionaryName,
                                                    const char* settings, std::size_t settingsSize,
                                                    const char* modelNumber, const char* edits, int stage,
                                                    int withDrive, const char* shared, std::size_t sharedSize,
                                                    const char* sharedName) {
  const std::optional<std::size_t> index =
      car >= 0 && static_cast<std::size_t>(car) < session.verdicts.size()
          ? std::optional<std::size_t>(static_cast<std::size_t>(car))
          : std::nullopt;
  const web::KeptVerdict kept = [&](const check::CheckOptions& options) -> const modelfile::Verdict* {
    if (!index || !session.verdicts[*index]) return nullptr;
    const pack::PairedCar& paired = session.pairing.cars[*index];
    // The very files the row's check read.
    if (!paired.modelPart || !paired.dictionaryPart || paired.modelPart->size != modelSize ||
        paired.dictionaryPart->size != dictionarySize) {
      return nullptr;
    }
    const check::CheckOptions table = pack::TableCheck(Settings(), paired.number);
    // Without settings the model number picks no pattern: the verdict is the same for any.
    const bool sameNumber = !options.settings || options.modelNumber == table.modelNumber;
    const bool same = options.settings == table.settings && sameNumber && options.patternEdits.empty() &&
                      !options.sirenPattern && !options.strobePattern;
    return same ? &*session.verdicts[*index] : nullptr;
  };
  return web::CheckFiles(model, modelSize, modelName, dictionary, dictionarySize, dictionaryName, settings,
                         settingsSize, modelNumber, edits, stage, withDrive, shared, sharedSize, sharedName, kept);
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
// that needs no choice and the model maker's picks, and the row of its
// mended files.
MendMade MendCar(std::size_t index, const char* model, std::size_t modelSize, const char* dictionary,
                 std::size_t dictionarySize, const char* picks) {
  MendMade made;
  made.car = index;
  made.mend = pack::MendPackCar(session.pairing.cars[index], {model, model ? modelSize : 0},
                                {dictionary, dictionary ? dictionarySize : 0}, Settings(),
                                web::PickedChoices(picks ? picks : ""));
  if (made.mend.mended && made.mend.after) made.after = pack::RowOf(index, session.pairing.cars[index], *made.mend.after);
  return made;
}

// The mend of a car taken into the pack's plan, its row then showing the
// mended files' outcome, and its answer.
std::string Keep(MendMade made) {
  const std::size_t index = made.car;
  const pack::CarMend mend = session.plan.Take(index, session.pairing.cars[index], std::move(made.mend));
  std::optional<pack::Row>& row = session.rows[index];
  if (!row) return MendJson(mend, std::nullopt);
  if (!session.checked[index]) session.checked[index] = row;
  row = mend.mended && made.after ? made.after : session.checked[index];
  row->mend = mend.Status();
  return MendJson(mend, made.after);
}

}  // namespace

extern "C" {

// Mends car `car` of the pairing from its two parts' bytes, with every fix
// that needs no choice and the model maker's `picks` (null: none; lines as
// kestrune_mend takes them). The mend is not kept here: it goes as a record
// (kestrune_pack_record) to kestrune_pack_put_mend of the module that keeps
// the pack's mended files, and the car's row then shows the mended files'
// outcome. → {"status": what the table says of it ("" when it needs
// nothing), "mended": bool (the mended files light), "waiting": bool (a fix
// waits for a choice)}
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_mend_record(int car, const char* model, std::size_t modelSize,
                                                           const char* dictionary, std::size_t dictionarySize,
                                                           const char* picks) {
  return Answer([&] {
    const MendMade made = MendCar(CarIndex(car), model, modelSize, dictionary, dictionarySize, picks);
    record = MendRecord(made);
    return MendJson(made.mend, made.after);
  });
}

// A car's mend made by another module (its record) kept as this one's own,
// for the rewrite. → as kestrune_pack_mend_record.
EMSCRIPTEN_KEEPALIVE const char* kestrune_pack_put_mend(const char* bytes, std::size_t size) {
  return Answer([&] {
    MendMade made = ReadMendRecord({bytes, size});
    record.clear();
    return Keep(std::move(made));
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
      if (car < session.rows.size() && session.rows[car]) {
        // The files are not offered: the row shows the car as checked again.
        if (car < session.checked.size() && session.checked[car]) session.rows[car] = session.checked[car];
        session.rows[car]->mend = status;
      }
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
