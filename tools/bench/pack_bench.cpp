// Writes the synthetic mod pack behind scripts/bench-pack into a folder:
//   gta3.img      a version 2 model archive of --size bytes (default 1 GiB) with
//                 --entries entries (default 10,000), --cars of them cars
//                 (default 250), each a model and a dictionary of 100 to 300 KB;
//                 sparse: only the cars' files are written, the other entries
//                 are holes of the file;
//   vehicles.ide  the cars section listing the cars, numbers from 400;
//   Kestrune.ini  a siren pattern for every tenth car.
// The cars vary: most light, some lack the lit texture or name a node in
// capitals (both mended without a choice), some have no light nodes. The
// same arguments write the same bytes.
//   kestrune_pack_bench FOLDER [--entries N] [--cars N] [--size BYTES]
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "lights/light_pattern.hpp"
#include "lights/light_phases.hpp"
#include "modelfile/chunks.hpp"
#include "modelfile/raster.hpp"
#include "modelfile/testing/writer.hpp"
#include "archive/archive.hpp"
#include "archive/writer.hpp"
#include "text/text.hpp"

namespace {

namespace mw = modelfile::testing;
namespace fs = std::filesystem;

// A deterministic spread of sizes.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A body mesh of about `bytes` bytes (vertices and triangles), as a real
// car's: a grid of quads.
modelfile::Geometry Body(std::size_t bytes) {
  modelfile::Geometry body{{{"body", ""}}, {}};
  // Each grid cell costs one vertex (12 bytes) and two triangles (16 bytes).
  const std::size_t cells = bytes / 28;
  std::size_t side = 1;
  while ((side + 1) * (side + 1) <= cells && side < 250) ++side;
  const std::size_t rows = cells / side;
  for (std::size_t i = 0; i <= rows; ++i) {
    for (std::size_t j = 0; j <= side; ++j) {
      body.vertices.push_back({static_cast<float>(j) * 0.01f - 1, static_cast<float>(i) * 0.01f - 2.4f, 0.5f});
    }
  }
  const auto at = [&](std::size_t i, std::size_t j) { return static_cast<std::uint16_t>((i * (side + 1) + j) & 0xFFFF); };
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < side; ++j) {
      body.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      body.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return body;
}

std::string CarModel(std::size_t car, std::size_t bytes) {
  modelfile::Model desc;
  desc.frames = {{"chassis", -1}};
  desc.geometries = {Body(bytes), {{{lights::kLightTexture, ""}}, {}}};
  desc.atomics = {{0, 0}};
  // Every seventh car has no light nodes at all; every thirteenth names its
  // left siren in capitals, a slip a mend puts right.
  if (car % 7 != 3) {
    for (const char* node : lights::kFullLightBar) {
      desc.atomics.push_back({static_cast<std::uint32_t>(desc.frames.size()), 1});
      std::string name = node;
      if (car % 13 == 6 && name == lights::kSirenPositions[lights::kSirenLeft].first.name) name = text::Upper(name);
      desc.frames.push_back({name, 0});
    }
  }
  return mw::WriteModel(desc);
}

std::string CarDictionary(std::size_t car, std::size_t bytes) {
  // Every eleventh car lacks the lit texture and never lights until mended.
  std::vector<std::string> textures = {lights::kLightTexture};
  if (car % 11 != 5) textures.push_back(lights::kLitTexture);
  // A PC dictionary, as the game's: the body texture's pixels first, about
  // `bytes` of them with their mipmaps.
  mw::Chunk dictionary = mw::PcDictionaryChunk(textures);
  const auto side = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(bytes) * 3 / 16));
  const modelfile::Image body{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0x5a)};
  const auto native = modelfile::WriteNativeTexture(modelfile::raster::kD3D9, "body", "", 2, 0x11, body);
  mw::Chunk bodyChunk;
  bodyChunk.headerless = true;
  bodyChunk.data = std::get<std::string>(modelfile::NativeTextureChunk(std::get<std::string>(native), modelfile::chunk::kStamp));
  dictionary.children.insert(dictionary.children.begin() + 1, bodyChunk);
  mw::SetU32(dictionary.children.front().data, 0, static_cast<std::uint32_t>(textures.size() + 1));
  return mw::Serialize(dictionary);
}

std::uint64_t Sectors(std::uint64_t bytes) { return (bytes + archive::kSectorBytes - 1) / archive::kSectorBytes; }

bool Number(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t entries = 10000, cars = 250, size = 1ull << 30;
  if (argc < 2 || argc % 2 != 0) {
    std::cerr << "usage: kestrune_pack_bench FOLDER [--entries N] [--cars N] [--size BYTES]\n";
    return 2;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    std::uint64_t* target = name == "--entries" ? &entries : name == "--cars" ? &cars : name == "--size" ? &size : nullptr;
    if (!target || !Number(argv[i + 1], *target)) {
      std::cerr << "kestrune_pack_bench: bad option " << name << "\n";
      return 2;
    }
  }
  if (cars * 2 > entries) {
    std::cerr << "kestrune_pack_bench: " << cars << " cars need " << cars * 2 << " entries\n";
    return 2;
  }

  // The cars' files first, to know how much room the other entries share.
  std::uint32_t state = 12345;
  std::vector<archive::writer::File> files;
  std::uint64_t carSectors = 0;
  for (std::size_t c = 0; c < cars; ++c) {
    const std::string name = "car" + std::to_string(400 + c);
    files.push_back({name + ".dff", CarModel(c, 100000 + Next(state) % 200000)});
    files.push_back({name + ".txd", CarDictionary(c, 100000 + Next(state) % 200000)});
    carSectors += Sectors(files[files.size() - 2].bytes.size()) + Sectors(files.back().bytes.size());
  }
  const std::uint64_t first = Sectors(archive::kHeaderBytes + entries * archive::kEntryBytes);
  const std::uint64_t total = size / archive::kSectorBytes;
  const std::uint64_t others = entries - 2 * cars;
  if (total < first + carSectors + others) {
    std::cerr << "kestrune_pack_bench: " << size << " bytes cannot hold this pack\n";
    return 2;
  }
  const std::uint64_t otherSectors = others ? std::min<std::uint64_t>((total - first - carSectors) / others, 0xFFFF) : 0;

  // The directory: the cars' pairs spread evenly among the other entries.
  std::vector<archive::writer::EntryDesc> directory;
  std::vector<std::pair<std::uint64_t, const std::string*>> writes;
  std::uint64_t at = first;
  std::size_t car = 0, other = 0;
  const std::uint64_t every = cars ? entries / cars : entries + 1;
  for (std::uint64_t e = 0; e < entries;) {
    if (car < files.size() && e % every == 0) {
      for (int k = 0; k < 2; ++k, ++e) {
        const archive::writer::File& file = files[car++];
        directory.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(Sectors(file.bytes.size())), file.name});
        writes.push_back({at * archive::kSectorBytes, &file.bytes});
        at += Sectors(file.bytes.size());
      }
      continue;
    }
    static const char* const kinds[] = {".dff", ".txd", ".col", ".ifp"};
    directory.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(otherSectors),
                         "obj" + std::to_string(other / 4) + kinds[other % 4]});
    ++other;
    at += otherSectors;
    ++e;
  }

  const fs::path folder = argv[1];
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path archive = folder / "gta3.img";
  fs::remove(archive, error);
  {
    std::ofstream out(archive, std::ios::binary);
    out << archive::writer::Version2Directory(static_cast<std::uint32_t>(entries), directory);
    for (const auto& [offset, bytes] : writes) {
      out.seekp(static_cast<std::streamoff>(offset));
      out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    }
    if (!out) {
      std::cerr << "kestrune_pack_bench: cannot write " << archive.string() << "\n";
      return 1;
    }
  }
  fs::resize_file(archive, size, error);  // the rest stays a hole
  std::ofstream list(folder / "vehicles.ide", std::ios::binary);
  std::ofstream settings(folder / "Kestrune.ini", std::ios::binary);
  list << "# the synthetic pack's cars\ncars\n";
  for (std::size_t c = 0; c < cars; ++c) {
    const std::string name = "car" + std::to_string(400 + c);
    list << 400 + c << ", " << name << ", " << name << ", car, " << name << ", " << name
         << ", null, normal, 10, 0, 0, -1, 0.7, 0.7, -1\n";
    if (c % 10 == 0) {
      settings << "[" << lights::ModelSectionName(static_cast<std::uint16_t>(400 + c)) << "]\n"
               << lights::kSirenPatternKey << " = l80 -40 r80 -40\n";
    }
  }
  list << "end\n";
  if (error || !list || !settings) {
    std::cerr << "kestrune_pack_bench: cannot write the pack into " << folder.string() << "\n";
    return 1;
  }
  std::cout << "wrote " << archive.string() << ": " << size << " bytes, " << entries << " entries, " << cars
            << " cars (" << carSectors * archive::kSectorBytes << " bytes of car files)\n";
  return 0;
}
