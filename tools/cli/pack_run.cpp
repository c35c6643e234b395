#include "cli/pack_run.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/files.hpp"
#include "archive/vehicle_list.hpp"
#include "archive/rewrite.hpp"
#include "disk/disk.hpp"
#include "disk/write.hpp"
#include "pack/car_mend.hpp"
#include "pack/car_check.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "text/text.hpp"

namespace fs = std::filesystem;

namespace preview {

namespace {

struct Given {
  fs::path path;
  std::string name;  // as the table's messages show it: relative to the folder given
  std::uint64_t size = 0;
  pack::Kind kind = pack::Kind::other;
};

// Reads stretches of the files given, each opened once.
class Reader {
 public:
  explicit Reader(const std::vector<Given>& files) : files_(files), streams_(files.size()) {}

  // The bytes, or nullopt (message printed) when the file cannot be read.
  std::optional<std::string> Read(std::size_t file, std::uint64_t offset, std::uint64_t size, std::ostream& err) {
    std::ifstream& stream = streams_[file];
    if (!stream.is_open()) stream.open(files_[file].path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::min(size, files_[file].size - std::min(offset, files_[file].size))), '\0');
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
      err << "kestrune_preview: cannot read " << files_[file].path.string() << "\n";
      return std::nullopt;
    }
    return bytes;
  }


 private:
  const std::vector<Given>& files_;
  std::vector<std::ifstream> streams_;
};

// A whole file (a vehicle list, settings, a version 1 archive's directory);
// none (message printed) when it cannot be read.
std::optional<std::string> Whole(const fs::path& path, std::ostream& err) {
  disk::WholeFile file = disk::ReadWholeFile(path.string());
  if (file.Read()) return std::move(file.bytes);
  err << "kestrune_preview: "
      << (file.fault == disk::Fault::tooLarge ? disk::FaultLine(file, path.string()) : "cannot read " + path.string())
      << "\n";
  return std::nullopt;
}

std::optional<Given> GivenFile(const fs::path& path, std::string name, std::ostream& err) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(path, error);
  if (error) {
    err << "kestrune_preview: cannot open " << path.string() << "\n";
    return std::nullopt;
  }
  return Given{path, std::move(name), size, pack::KindOf(path.filename().string())};
}

// The archive, or every file under the folder in path order.
bool Gather(const fs::path& archive, std::vector<Given>& files, std::ostream& err) {
  std::error_code error;
  if (!fs::is_directory(archive, error)) {
    std::optional<Given> given = GivenFile(archive, archive.filename().string(), err);
    if (!given) return false;
    files.push_back(std::move(*given));
    return true;
  }
  std::vector<fs::path> paths;
  for (fs::recursive_directory_iterator it(archive, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) paths.push_back(it->path());
  }
  if (error) {
    err << "kestrune_preview: cannot list " << archive.string() << ": " << error.message() << "\n";
    return false;
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    std::optional<Given> given = GivenFile(path, fs::relative(path, archive, error).generic_string(), err);
    if (!given) return false;
    files.push_back(std::move(*given));
  }
  return true;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first file of the folder's named `name` in any letter case, or kNone.
std::size_t Named(const std::vector<Given>& files, const std::string& name) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (text::Lower(files[i].path.filename().string()) == name) return i;
  }
  return kNone;
}

// A version 1 archive's .dir: beside it, of the same name in any letter case.
std::optional<fs::path> DirectoryFileBeside(const fs::path& archive) {
  const std::string wanted = text::Lower(archive.stem().string()) + ".dir";
  std::error_code error;
  const fs::path folder = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (text::Lower(it->path().filename().string()) == wanted && it->is_regular_file(error)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

int RunPackCheck(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<Given> files;
  if (!Gather(options.archive, files, err)) return 1;
  std::error_code error;
  const bool folder = fs::is_directory(options.archive, error);
  // A folder's own vehicle list and settings serve unless others are named.
  std::size_t listFile = folder && options.ide.empty() ? Named(files, "vehicles.ide") : kNone;
  std::size_t settingsFile = folder && options.ini.empty() ? Named(files, "kestrune.ini") : kNone;
  const std::size_t given = files.size();
  for (const std::string* path : {&options.ide, &options.ini}) {
    if (path->empty()) continue;
    std::optional<Given> extra = GivenFile(*path, fs::path(*path).filename().string(), err);
    if (!extra) return 1;
    (path == &options.ide ? listFile : settingsFile) = files.size();
    files.push_back(std::move(*extra));
  }
  Reader reader(files);

  std::vector<std::string> lines;
  std::vector<pack::Stored> stored;
  std::string archiveHead;  // the first archive's directory bytes, which a mend rewrites
  std::string heading;
  for (std::size_t i = 0; i < given; ++i) {
    const Given& file = files[i];
    if (file.kind == pack::Kind::model || file.kind == pack::Kind::dictionary) {
      pack::AddLoose(stored, i, file.name, file.size);
      continue;
    }
    if (file.kind != pack::Kind::archive) continue;
    const std::optional<fs::path> directoryFile = DirectoryFileBeside(file.path);
    const std::string directoryName = directoryFile ? directoryFile->filename().string() : "";
    std::optional<std::string> head = reader.Read(i, 0, pack::kHeaderBytes, err);
    if (!head) return 1;
    pack::Directory directory = pack::ReadDirectory(*head, file.size, file.name, directoryName);
    if (directory.need) {
      head = reader.Read(i, 0, directory.need, err);
      if (!head) return 1;
      directory = pack::ReadDirectory(*head, file.size, file.name, directoryName);
    }
    if (archiveHead.empty()) archiveHead = *head;
    if (!directory.what.empty()) lines.push_back(directory.what);
    if (directory.readDirectoryFile) {
      const std::optional<std::string> bytes = Whole(*directoryFile, err);
      if (!bytes) return 1;
      directory = pack::ReadVersion1Directory(*bytes, directoryName, file.size, file.name);
    }
    lines.insert(lines.end(), directory.problems.begin(), directory.problems.end());
    pack::AddArchive(stored, i, file.name, directory);
    heading += (heading.empty() ? "" : ", ") + file.name + " (" + std::to_string(directory.entries.size()) +
               (directory.entries.size() == 1 ? " entry)" : " entries)");
  }

  std::optional<pack::VehicleList> list;
  if (listFile != kNone) {
    const std::optional<std::string> text = Whole(files[listFile].path, err);
    if (!text) return 1;
    list = pack::ReadVehicleList(*text, files[listFile].name);
    lines.insert(lines.end(), list->problems.begin(), list->problems.end());
    heading += (heading.empty() ? "" : ", ") + files[listFile].name + " (" + std::to_string(list->cars.size()) +
               (list->cars.size() == 1 ? " car)" : " cars)");
  }
  std::optional<std::string> settings;
  if (settingsFile != kNone) {
    settings = Whole(files[settingsFile].path, err);
    if (!settings) return 1;
    heading += (heading.empty() ? "" : ", ") + std::string("settings ") + files[settingsFile].name;
  }

  const pack::Pairing pairing = pack::Pair(stored, list ? &*list : nullptr, listFile != kNone ? files[listFile].name : "");
  lines.insert(lines.end(), pairing.problems.begin(), pairing.problems.end());
  // A mend rewrites one version 2 archive; the output is never an input.
  const bool mending = !options.mend.empty();
  if (mending) {
    if (folder || given != 1 || files[0].kind != pack::Kind::archive) {
      err << "kestrune_preview: --mend OUT.img mends one model archive; give --archive FILE.img\n";
      return 2;
    }
    for (const Given& file : files) {
      if (disk::SameFile(file.path.string(), options.mend)) {
        err << "kestrune_preview: " << options.mend << " is an input; give --mend another path\n";
        return 2;
      }
    }
  }
  const std::optional<std::string_view> settingsView =
      settings ? std::optional<std::string_view>(*settings) : std::nullopt;
  std::vector<pack::Row> rows;
  std::map<std::string, std::string> mendedEntries;  // by the entry's name in the archive
  std::size_t mendedCars = 0, waitingCars = 0;
  for (std::size_t c = 0; c < pairing.cars.size(); ++c) {
    const pack::PairedCar& car = pairing.cars[c];
    std::string model, dictionary;
    for (const auto& [part, bytes] : {std::pair(&car.modelPart, &model), std::pair(&car.dictionaryPart, &dictionary)}) {
      if (!pack::Readable(*part)) continue;
      std::optional<std::string> read = reader.Read((*part)->file, (*part)->offset, (*part)->size, err);
      if (!read) return 1;
      *bytes = std::move(*read);
    }
    pack::Row row = pack::CheckCar(c, car, model, dictionary, settingsView);
    if (mending && pack::HasLightNodes(row)) {
      pack::CarMend mend = pack::MendPackCar(car, model, dictionary, settingsView);
      if (mend.mended) {
        ++mendedCars;
        for (const auto& [part, bytes] : {std::pair(&car.modelPart, &mend.model), std::pair(&car.dictionaryPart, &mend.dictionary)}) {
          const pack::Stored* entry = *bytes ? pack::StoredAt(stored, **part) : nullptr;
          if (entry && entry->archived) mendedEntries[entry->name] = std::move(**bytes);
        }
        // The row says what the mended car does.
        row = pack::RowOf(c, car, *mend.after);
      }
      waitingCars += mend.waiting ? 1 : 0;
      row.mend = mend.status;
    }
    rows.push_back(std::move(row));
  }

  std::string written;
  if (mending) {
    std::vector<pack::Replacement> replacements;
    for (auto& [name, bytes] : mendedEntries) {
      if (const std::optional<std::size_t> index = pack::EntryIndex(archiveHead, name)) {
        replacements.push_back({*index, std::move(bytes)});
      }
    }
    auto pieces = pack::RewriteVersion2(archiveHead, files[0].size, replacements);
    if (const auto* why = std::get_if<std::string>(&pieces)) {
      err << "kestrune_preview: " << files[0].name << ": " << *why << "; not mended\n";
      return 1;
    }
    const std::string fault =
        disk::WritePieces(options.mend, files[0].path.string(), std::get<std::vector<pack::Piece>>(pieces));
    if (!fault.empty()) {
      err << "kestrune_preview: " << fault << "\n";
      return 1;
    }
    written = std::to_string(mendedCars) + (mendedCars == 1 ? " car" : " cars") + " mended, " +
              std::to_string(waitingCars) + (waitingCars == 1 ? " needs" : " need") + " a choice; wrote " +
              options.mend + " (" + std::to_string(replacements.size()) +
              (replacements.size() == 1 ? " entry" : " entries") + " new)";
  }

  out << "Kestrune pack check: " << (heading.empty() ? options.archive : heading) << "\n";
  for (const std::string& line : lines) out << line << "\n";
  if (!written.empty()) out << written << "\n";
  out << "\n" << pack::TableText(pack::MakeTable(std::move(rows), pairing.numbersKnown, pairing.fromArchive));
  return 0;
}

}  // namespace preview
