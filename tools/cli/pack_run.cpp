#include "cli/pack_run.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/archive.hpp"
#include "archive/files.hpp"
#include "archive/vehicle_list.hpp"
#include "archive/rewrite.hpp"
#include "disk/disk.hpp"
#include "disk/write.hpp"
#include "pack/car_mend.hpp"
#include "pack/pack_mend.hpp"
#include "pack/car_check.hpp"
#include "pack/pairing.hpp"
#include "pack/table.hpp"
#include "text/text.hpp"

namespace fs = std::filesystem;

namespace cli {

namespace {

struct Given {
  fs::path path;
  std::string name;  // as the table's messages show it: relative to the folder given
  std::uint64_t size = 0;
  archive::Kind kind = archive::Kind::other;
  disk::Identity identity;  // as it was before its first byte was read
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
      err << kProgramName << ": " << disk::FaultLine(disk::Fault::cannotRead, files_[file].path.string()) << "\n";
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
  err << kProgramName << ": " << disk::FaultLine(file, path.string()) << "\n";
  return std::nullopt;
}

std::optional<Given> GivenFile(const fs::path& path, std::string name, std::ostream& err) {
  // Noted before anything of it is read: a mend refuses a file changed since.
  disk::Identity identity;
  disk::Fault fault = disk::LookAt(path.string());
  if (fault == disk::Fault::none && !disk::IdentityOf(path.string(), identity).empty()) fault = disk::Fault::cannotOpen;
  if (fault != disk::Fault::none) {
    err << kProgramName << ": " << disk::FaultLine(fault, path.string()) << "\n";
    return std::nullopt;
  }
  return Given{path, std::move(name), identity.size, archive::KindOf(path.filename().string()), identity};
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
    err << kProgramName << ": cannot list " << archive.string() << ": " << error.message() << "\n";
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

// The pack as read: the files given, what each holds, the vehicle list, the
// settings and the pairing, with the lines to print above the table.
struct Pack {
  std::vector<Given> files;
  std::size_t given = 0;  // the files of --archive; the list and settings follow
  bool folder = false;
  std::size_t listFile = kNone, settingsFile = kNone;
  std::vector<pack::Stored> stored;
  std::map<std::size_t, std::string> heads;  // each archive's first bytes, its directory's at least
  std::optional<archive::VehicleList> list;
  std::optional<std::string> settings;
  pack::Pairing pairing;
  std::vector<std::string> lines;
  std::string heading;
  bool unread = false;  // an archive given of which nothing could be read

  std::optional<std::string_view> Settings() const {
    return settings ? std::optional<std::string_view>(*settings) : std::nullopt;
  }
};

// The files of --archive, then the vehicle list and settings named or found
// in the folder; false (message printed) when one cannot be opened.
bool GatherPack(const Options& options, Pack& pack, std::ostream& err) {
  if (!Gather(options.archive, pack.files, err)) return false;
  std::error_code error;
  pack.folder = fs::is_directory(options.archive, error);
  // A folder's own vehicle list and settings serve unless others are named.
  pack.listFile = pack.folder && options.ide.empty() ? Named(pack.files, "vehicles.ide") : kNone;
  pack.settingsFile = pack.folder && options.ini.empty() ? Named(pack.files, "kestrune.ini") : kNone;
  pack.given = pack.files.size();
  for (const std::string* path : {&options.ide, &options.ini}) {
    if (path->empty()) continue;
    std::optional<Given> extra = GivenFile(*path, fs::path(*path).filename().string(), err);
    if (!extra) return false;
    (path == &options.ide ? pack.listFile : pack.settingsFile) = pack.files.size();
    pack.files.push_back(std::move(*extra));
  }
  return true;
}

// The archives' directories, the loose files, the list, the settings and the
// pairing; false (message printed) when a file cannot be read.
bool ReadPack(Pack& pack, Reader& reader, std::ostream& err) {
  std::vector<std::string>& lines = pack.lines;
  for (std::size_t i = 0; i < pack.given; ++i) {
    const Given& file = pack.files[i];
    if (file.kind == archive::Kind::model || file.kind == archive::Kind::dictionary) {
      pack::AddLoose(pack.stored, i, file.name, file.size);
      continue;
    }
    if (file.kind != archive::Kind::archive) continue;
    const std::optional<fs::path> directoryFile = DirectoryFileBeside(file.path);
    const std::string directoryName = directoryFile ? directoryFile->filename().string() : "";
    std::optional<std::string> head = reader.Read(i, 0, archive::kHeaderBytes, err);
    if (!head) return false;
    archive::Directory directory = archive::ReadDirectory(*head, file.size, file.name, directoryName);
    if (directory.need) {
      head = reader.Read(i, 0, directory.need, err);
      if (!head) return false;
      directory = archive::ReadDirectory(*head, file.size, file.name, directoryName);
    }
    pack.heads[i] = *head;
    if (!directory.what.empty()) lines.push_back(directory.what);
    if (directory.readDirectoryFile) {
      const std::optional<std::string> bytes = Whole(*directoryFile, err);
      if (!bytes) return false;
      directory = archive::ReadVersion1Directory(*bytes, directoryName, file.size, file.name);
    }
    lines.insert(lines.end(), directory.problems.begin(), directory.problems.end());
    pack.unread = pack.unread || directory.unread;
    pack::AddArchive(pack.stored, i, file.name, directory);
    pack.heading += (pack.heading.empty() ? "" : ", ") + file.name + " (" + std::to_string(directory.entries.size()) +
                    (directory.entries.size() == 1 ? " entry)" : " entries)");
  }
  if (pack.listFile != kNone) {
    const Given& file = pack.files[pack.listFile];
    const std::optional<std::string> text = Whole(file.path, err);
    if (!text) return false;
    pack.list = archive::ReadVehicleList(*text, file.name);
    lines.insert(lines.end(), pack.list->problems.begin(), pack.list->problems.end());
    pack.heading += (pack.heading.empty() ? "" : ", ") + file.name + " (" + std::to_string(pack.list->cars.size()) +
                    (pack.list->cars.size() == 1 ? " car)" : " cars)");
  }
  if (pack.settingsFile != kNone) {
    pack.settings = Whole(pack.files[pack.settingsFile].path, err);
    if (!pack.settings) return false;
    pack.heading += (pack.heading.empty() ? "" : ", ") + std::string("settings ") + pack.files[pack.settingsFile].name;
  }
  pack.pairing = pack::Pair(pack.stored, pack.list ? &*pack.list : nullptr,
                            pack.listFile != kNone ? pack.files[pack.listFile].name : "");
  lines.insert(lines.end(), pack.pairing.problems.begin(), pack.pairing.problems.end());
  return true;
}

// Where the mended file `file` goes: --mend OUT.img for the one archive
// given, or its own path under the --mend folder for a folder's files.
fs::path Target(const Options& options, const Pack& pack, std::size_t file) {
  return pack.folder ? fs::path(options.mend) / pack.files[file].name : fs::path(options.mend);
}

// 0 when the pack can be mended to --mend; else the status, the reason printed.
int CanMend(const Options& options, const Pack& pack, std::ostream& err) {
  if (!pack.folder && (pack.given != 1 || pack.files[0].kind != archive::Kind::archive)) {
    err << kProgramName << ": --mend OUT.img mends one model archive; give --archive FILE.img\n";
    return 2;
  }
  // The output is never an input: not the file, nor, for a folder, within it.
  for (const Given& file : pack.files) {
    const bool over = pack.folder ? disk::SameFile(file.path.string(), (fs::path(options.mend) / file.name).string())
                                  : disk::SameFile(file.path.string(), options.mend);
    if (over) {
      err << kProgramName << ": " << options.mend << " is an input; give --mend another "
          << (pack.folder ? "folder" : "path") << "\n";
      return 2;
    }
  }
  return 0;
}

struct Counts {
  std::size_t mended = 0, waiting = 0;
};

// The mend's step for one car whose row has light nodes: the plan takes its
// mended files, and the row says what the mended car does.
void MendCar(pack::PackMend& plan, const Pack& pack, std::size_t c, const pack::CheckedCar& checked, pack::Row& row,
             Counts& counts) {
  const pack::PairedCar& car = pack.pairing.cars[c];
  // The car as its check read and judged it.
  const pack::CarMend mend = plan.Take(c, car, pack::MendPackCar(car, checked, pack.Settings()));
  if (mend.mended) {
    ++counts.mended;
    row = pack::RowOf(c, car, *mend.after);
  }
  counts.waiting += mend.waiting ? 1 : 0;
  row.mend = mend.Status();
}

// Writes every file of the plan; the one archive given is written even when
// nothing in it was mended. Every archive's rewrite is made before anything
// is written, so that one that cannot be leaves no output at all. → the line
// that says what was written, or none (message printed).
std::optional<std::string> WriteMended(const Options& options, const Pack& pack, const pack::PackMend& plan,
                                       std::ostream& err) {
  std::vector<std::size_t> archives = plan.Archives();
  if (!pack.folder && archives.empty()) archives.push_back(0);
  std::vector<std::vector<archive::Segment>> rewritten;
  for (const std::size_t file : archives) {
    const auto found = pack.heads.find(file);
    auto pieces =
        found != pack.heads.end()
            ? plan.Rewrite(file, found->second, pack.files[file].size)
            : std::variant<std::vector<archive::Segment>, std::string>(std::string("no directory of it was read"));
    if (const auto* why = std::get_if<std::string>(&pieces)) {
      err << kProgramName << ": " << pack.files[file].name << ": " << *why << "; not mended\n";
      return std::nullopt;
    }
    rewritten.push_back(std::get<std::vector<archive::Segment>>(std::move(pieces)));
  }
  // A loose file is only given within a folder.
  if (!pack.folder && !plan.Loose().empty()) {
    err << kProgramName << ": " << plan.Loose().front()->name
        << ": the mended file has no place to be written; not mended\n";
    return std::nullopt;
  }
  // Every file staged, then all put in place in one commit.
  std::string wrote;
  disk::Staging staging;
  const auto place = [&](std::size_t file) {
    const fs::path target = Target(options, pack, file);
    wrote += (wrote.empty() ? "" : ", ") + target.string();
    if (pack.folder) {
      if (const std::string fault = disk::MakeFolders(target.parent_path().string()); !fault.empty()) {
        staging.Refuse(fault);
      }
    }
    return target.string();
  };
  for (std::size_t a = 0; a < archives.size(); ++a) {
    staging.StagePieces(place(archives[a]), pack.files[archives[a]].path.string(), rewritten[a]);
    const std::size_t entries = plan.Replacements(archives[a]).size();
    wrote += " (" + std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " new)";
  }
  for (const pack::MendedFile* loose : plan.Loose()) staging.Stage(place(loose->place.file), loose->bytes);
  // Every file the mend read is the same file, as it was, up to the last byte copied.
  for (std::size_t i = 0; i < pack.files.size(); ++i) {
    const Given& file = pack.files[i];
    if (file.kind != archive::Kind::other || i == pack.listFile || i == pack.settingsFile) {
      staging.Watch(file.path.string(), file.identity);
    }
  }
  const std::string fault = staging.PutInPlace();
  for (const std::string& line : staging.Tidied()) err << kProgramName << ": " << line << "\n";
  if (!fault.empty()) {
    err << kProgramName << ": " << fault << "\n";
    return std::nullopt;
  }
  return wrote.empty() ? "nothing to write" : "wrote " + wrote;
}

}  // namespace

int RunPackCheck(const Options& options, std::ostream& out, std::ostream& err) {
  Pack pack;
  if (!GatherPack(options, pack, err)) return 1;
  Reader reader(pack.files);
  if (!ReadPack(pack, reader, err)) return 1;
  const bool mending = !options.mend.empty();
  if (mending) {
    if (const int status = CanMend(options, pack, err)) return status;
  }

  // Each car's bytes are read once, for its check and then its mend.
  std::vector<pack::Row> rows;
  pack::PackMend plan;
  Counts counts;
  for (std::size_t c = 0; c < pack.pairing.cars.size(); ++c) {
    const pack::PairedCar& car = pack.pairing.cars[c];
    std::string model, dictionary;
    for (const auto& [part, bytes] : {std::pair(&car.modelPart, &model), std::pair(&car.dictionaryPart, &dictionary)}) {
      if (!pack::Readable(*part)) continue;
      std::optional<std::string> read = reader.Read((*part)->file, (*part)->offset, (*part)->size, err);
      if (!read) return 1;
      *bytes = std::move(*read);
    }
    pack::CheckedCar checked = pack::CheckPackCar(c, car, std::move(model), std::move(dictionary), pack.Settings());
    if (mending && pack::HasLightNodes(checked.row)) MendCar(plan, pack, c, checked, checked.row, counts);
    rows.push_back(std::move(checked.row));
  }

  std::string written;
  if (mending) {
    const std::optional<std::string> wrote = WriteMended(options, pack, plan, err);
    if (!wrote) return 1;
    written = std::to_string(counts.mended) + (counts.mended == 1 ? " car" : " cars") + " mended, " +
              std::to_string(counts.waiting) + (counts.waiting == 1 ? " needs" : " need") + " a choice; " + *wrote;
  }

  out << "Kestrune pack check: " << (pack.heading.empty() ? options.archive : pack.heading) << "\n";
  for (const std::string& line : pack.lines) out << line << "\n";
  if (!written.empty()) out << written << "\n";
  out << "\n"
      << pack::TableText(pack::MakeTable(std::move(rows), pack.pairing.numbersKnown, pack.pairing.fromArchive));
  return pack.unread ? 1 : 0;
}

}  // namespace cli
