/*
 * Cuts a byte buffer into chunks, a 12-byte header and a body each, and turns damage into either
 * an exception or a record. Root checks the file's kind and yields the top chunk; readers then
 * walk a body with Children, strictly through Next, which throws Failure, or tolerantly through
 * WalkChildren and WalkExtension, which append to the parser's damage list. The Parser is the
 * shared state: it holds the bytes, the path of labels that Scope pushes and Fail prints, and the
 * damage. A Children moves forward and cannot be rewound.
 */
#include "modelfile/stream.hpp"

#include <algorithm>
#include <utility>

#include "text/text.hpp"

namespace modelfile::stream {

using namespace chunk;

namespace {

// Chunks that repeat within one parent get their ordinal in the path, so a
// message can say which of many is damaged.
bool Numbered(std::uint32_t type) {
  return type == kGeometry || type == kMaterial || type == kAtomic || type == kTextureNative ||
         type == kExtension || type == kString;
}

}  // namespace

void Parser::Fail(std::size_t offset, const std::string& what) const {
  std::string message = file_ + ": offset " + text::Hex(offset);
  // The root is implied by the file, so it is named only for faults at
  // its own level.
  std::string joined;
  const std::size_t first = path_.size() > 1 ? 1 : 0;
  for (std::size_t i = first; i < path_.size(); ++i) joined += (joined.empty() ? "" : " > ") + path_[i];
  if (!joined.empty()) message += ": " + joined;
  throw Failure{message + ": " + what};
}

// Fail builds its message while the Scope is alive, so the path ends with the child's own label;
// the throw then pops it. The size is read again from the header because the Chunk holds an end
// already cut to its parent.
void FailRunsPast(Parser& parser, const Chunk& child, const char* parentWord) {
  Scope scope(parser, child.label);
  parser.Fail(child.header,
              "size " + std::to_string(parser.U32At(child.header + 4)) + " runs past the end of " + parentWord);
}

void FailStray(Parser& parser, std::size_t at, std::size_t left) {
  parser.Fail(at, "chunk header needs 12 bytes, " + std::to_string(left) + (left == 1 ? " remains" : " remain"));
}

std::optional<Chunk> Children::Next() {
  // Checked before NextOrCut, which would move past the leftover bytes and report them as a plain
  // end of the list.
  if (pos_ != end_ && end_ - pos_ < kHeaderSize) FailStray(parser_, pos_, end_ - pos_);
  std::size_t stray = 0;
  std::optional<Chunk> c = NextOrCut(stray);
  if (c && c->past > 0) FailRunsPast(parser_, *c, parentWord_);
  return c;
}

// Relies on pos_ never passing end_, which holds because the step goes to c.end and that is cut to
// end_. With end_ at 100, a header at 80 and a size of 20, the body starts at 92 and has room for
// 8: past becomes 12 and end becomes 100.
std::optional<Chunk> Children::NextOrCut(std::size_t& stray) {
  stray = 0;
  if (pos_ == end_) return std::nullopt;
  if (end_ - pos_ < kHeaderSize) {
    stray = end_ - pos_;
    pos_ = end_;
    return std::nullopt;
  }
  Chunk c;
  c.type = parser_.U32At(pos_);
  c.header = pos_;
  c.body = pos_ + kHeaderSize;
  c.label = Label(c.type);
  c.stamp = parser_.U32At(pos_ + 8);
  const std::uint32_t size = parser_.U32At(pos_ + 4);
  // Comparing the size with the room left, instead of adding it to the body's offset, keeps a huge
  // size from wrapping.
  const std::size_t room = end_ - c.body;
  c.past = size > room ? size - room : 0;
  c.end = c.body + (size > room ? room : size);
  pos_ = c.end;
  return c;
}

Chunk Children::Struct() {
  std::optional<Chunk> c = Next();
  if (!c) parser_.Fail(pos_, "Struct missing");
  if (c->type != kStruct) parser_.Fail(c->header, "first child is " + c->label + ", expected Struct");
  return *c;
}

std::string Children::Label(std::uint32_t type) {
  std::string_view known = Name(type);
  std::string label = known.empty() ? "chunk " + text::Hex(type) : std::string(known);
  if (Numbered(type)) label += " " + std::to_string(seen_[type]++);
  return label;
}

void CheckCount(const Parser& parser, std::uint64_t count, std::size_t itemBytes, std::size_t available,
                std::size_t at) {
  // Division avoids the overflow that count * itemBytes could have: 100 bytes of 12-byte items
  // allow a count of 8. The item size must not be zero.
  if (count > available / itemBytes) parser.Fail(at, "count " + std::to_string(count) + " exceeds the chunk");
}

Chain Into(Chain chain, const Chunk& inner) {
  chain.push_back(inner.header);
  return chain;
}

std::size_t WalkChildren(Parser& parser, Children& children, const Damage& owner,
                         const std::function<Taken(const Chunk&)>& each) {
  std::size_t stray = 0;
  while (std::optional<Chunk> c = children.NextOrCut(stray)) {
    if (c->past == 0) {
      each(*c);
      continue;
    }
    // Recorded before what lies inside it, so that the damage stays in file order.
    const std::size_t recorded = parser.damage.size();
    Damage damage = owner;
    damage.kind = Damage::Kind::kRunsPast;
    damage.at = c->header;
    damage.type = c->type;
    damage.bytes = c->past;
    parser.damage.push_back(damage);
    // Reached by index, since `each` may append damage of its own and so move the vector's
    // storage.
    parser.damage[recorded].read = each(*c) != Taken::kUnread;
  }
  // NextOrCut clears stray on every call, so a value above zero comes from the call that ended the
  // loop. That call had already moved to the end, hence the subtraction to find where the leftover
  // starts.
  if (stray > 0) {
    Damage damage = owner;
    damage.kind = Damage::Kind::kStrayBytes;
    damage.at = children.Position() - stray;
    damage.bytes = stray;
    parser.damage.push_back(damage);
  }
  return stray;
}

std::vector<KeptChunk> WalkExtension(Parser& parser, const Chunk& extension, Damage owner,
                                     const std::function<Taken(const Chunk&)>& known, std::size_t* skipped) {
  std::vector<KeptChunk> kept;
  Children children(parser, extension.body, extension.end);
  owner.inExtension = true;
  const std::size_t stray = WalkChildren(parser, children, owner, [&](const Chunk& c) {
    // Without a callback nothing is known, so the Extension's chunks are all kept as bytes.
    // kUnread ones are kept too, and a chunk that ran past the Extension keeps its header's size
    // as written while its bytes are cut.
    const Taken taken = known ? known(c) : Taken::kNotKnown;
    if (taken != Taken::kRead) kept.push_back({c.header, std::string(parser.Bytes(c.header, c.end - c.header))});
    return taken;
  });
  // Bytes too few for a chunk are kept too: nothing of the Extension is lost.
  if (stray > 0) kept.push_back({extension.end - stray, std::string(parser.Bytes(extension.end - stray, stray))});
  if (skipped != nullptr) *skipped = stray;
  return kept;
}

namespace {

// What a file is when it is plainly no chunk file at all, by how it begins;
// empty when it is not recognised.
std::string_view ForeignKind(std::string_view bytes) {
  const auto begins = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  static constexpr struct {
    std::string_view magic, kind;
  } kKinds[] = {
      {"\x89PNG", "a PNG image"},        {"\xFF\xD8\xFF", "a JPEG image"}, {"GIF8", "a GIF image"},
      {"DDS ", "a DDS image"},           {"BM", "a BMP image"},            {"PK\x03\x04", "a ZIP archive"},
      {"Rar!", "a RAR archive"},         {"7z\xBC\xAF", "a 7-Zip archive"}, {"VER2", "a model archive (.img)"},
      {"MZ", "a Windows program"},
  };
  // Signatures go before the text test, because GIF8, BM or VER2 are printable and would pass as
  // text.
  for (const auto& k : kKinds) {
    if (begins(k.magic)) return k.kind;
  }
  // A settings file or a list such as vehicles.ide: nothing but text.
  const std::string_view start = bytes.substr(0, 64);
  const bool text = !start.empty() && std::all_of(start.begin(), start.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F) || b >= 0x80;
  });
  return text ? "a text file" : std::string_view();
}

std::string_view KindWord(std::uint32_t type) { return type == kClump ? "a model file" : "a texture dictionary"; }

}  // namespace

Chunk Root(Parser& parser, std::uint32_t type) {
  if (parser.Size() >= 4 && parser.U32At(0) != type) {
    const std::uint32_t found = parser.U32At(0);
    std::string_view kind = ForeignKind(parser.Bytes(0, parser.Size()));
    if (kind.empty() && (found == kClump || found == kTextureDictionary)) kind = KindWord(found);
    if (!kind.empty()) throw Failure{parser.File() + ": this is " + std::string(kind) + ", not " + std::string(KindWord(type))};
  }
  Children top(parser, 0, parser.Size(), "the file");
  std::optional<Chunk> root = top.Next();
  if (!root) parser.Fail(0, "the file is empty");
  if (root->type != type) {
    parser.Fail(0, "first chunk is " + root->label + ", not a " + std::string(Name(type)));
  }
  return *root;
}

}  // namespace modelfile::stream

namespace modelfile {

ReadCounts& Reads() {
  static ReadCounts counts;
  return counts;
}

// The size is rounded up to whole MB, so that a file one byte over a 64 MB limit reads as 65 MB
// and not as equal to the limit.
std::string SizeRefusal(std::uint64_t size, std::string_view displayName) {
  if (size <= kMaxFileBytes) return {};
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  return std::string(displayName) + ": " + std::to_string((size + kMiB - 1) / kMiB) +
         " MB, more than a model file or " + "texture dictionary can be (" + std::to_string(kMaxFileBytes / kMiB) +
         " MB at most); not read";
}

}  // namespace modelfile
