/*
 * Lays files out in sectors and writes the matching directory and data. Layout decides where each
 * file goes, the directory functions write those places down, and Data puts the bytes there. Both
 * archive versions share this path and differ in where the first file starts and in whether a
 * directory precedes the data.
 */
#include "archive/writer.hpp"

#include "archive/archive.hpp"
#include "text/bytes.hpp"

namespace archive::writer {

namespace {

using text::binary::PutU32;

// Cuts or zero-fills the name to its fixed width, so the entries stay equally long.
void PutName(std::string& out, const std::string& name) {
  std::string field = name.substr(0, kNameBytes);
  field.resize(kNameBytes, '\0');
  out += field;
}

// Rounds up: 3000 bytes give 2 sectors, 2048 give 1, and 0 give 0.
std::uint32_t Sectors(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes); }

}  // namespace

std::string Version2Directory(std::uint32_t count, const std::vector<EntryDesc>& entries) {
  std::string out = "VER2";
  PutU32(out, count);
  for (const EntryDesc& entry : entries) {
    PutU32(out, entry.offset);
    PutU32(out, entry.size & 0xFFFF);  // the 16-bit size, then the 16-bit field that is 0
    PutName(out, entry.name);
  }
  return out;
}

std::string Version1Directory(const std::vector<EntryDesc>& entries) {
  std::string out;
  for (const EntryDesc& entry : entries) {
    PutU32(out, entry.offset);
    PutU32(out, entry.size);
    PutName(out, entry.name);
  }
  return out;
}

std::vector<EntryDesc> Layout(const std::vector<File>& files, bool headerless) {
  std::uint32_t at = headerless ? 0 : Sectors(kHeaderBytes + files.size() * kEntryBytes);
  std::vector<EntryDesc> entries;
  for (const File& file : files) {
    // An empty file takes no sectors, so the next one gets the same offset.
    entries.push_back({at, Sectors(file.bytes.size()), file.name});
    at += Sectors(file.bytes.size());
  }
  return entries;
}

namespace {

// `files` and `entries` must match by position, with offsets from Layout. These never go back, so
// the resize only adds zeros up to the next file and cuts nothing off.
std::string Data(std::string out, const std::vector<File>& files, const std::vector<EntryDesc>& entries) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    out.resize(entries[i].offset * kSectorBytes, '\0');
    out += files[i].bytes;
  }
  // The last file has no successor to pad it, so its sector is filled here.
  out.resize(Sectors(out.size()) * kSectorBytes, '\0');
  return out;
}

}  // namespace

std::string WriteArchive(const std::vector<File>& files) {
  const std::vector<EntryDesc> entries = Layout(files);
  return Data(Version2Directory(static_cast<std::uint32_t>(entries.size()), entries), files, entries);
}

std::string WriteVersion1Data(const std::vector<File>& files) { return Data("", files, Layout(files, true)); }

}  // namespace archive::writer
