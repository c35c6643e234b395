#include "cli/mend_run.hpp"

#include <filesystem>
#include <string>

#include "cli/pieces_run.hpp"
#include "disk/disk.hpp"
#include "disk/write.hpp"
#include "drive/model_file.hpp"
#include "mend/mend.hpp"
#include "mend/words.hpp"

namespace fs = std::filesystem;

namespace cli {

int RunMend(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string modelPath = options.model;
  const std::string dictionaryPath = options.txd.empty() ? drive::DictionaryBeside(options.model) : options.txd;
  // Noted before the first byte is read: files changed meanwhile are refused.
  disk::Identity modelSeen, dictionarySeen;
  disk::IdentityOf(modelPath, modelSeen);
  disk::IdentityOf(dictionaryPath, dictionarySeen);
  disk::WholeFile model = disk::ReadWholeFile(modelPath);
  disk::WholeFile dictionary = disk::ReadWholeFile(dictionaryPath);
  for (const auto& [file, path] : {std::pair(&model, &modelPath), std::pair(&dictionary, &dictionaryPath)}) {
    if (!file->Read()) {
      err << disk::FaultLine(*file, *path) << "\n";
      return 1;
    }
  }
  // Nothing is ever written over an input.
  const fs::path folder(options.mend);
  const std::string modelOut = (folder / fs::path(modelPath).filename()).string();
  const std::string dictionaryOut = (folder / fs::path(dictionaryPath).filename()).string();
  for (const std::string& output : {modelOut, dictionaryOut}) {
    for (const std::string* input : {&modelPath, &dictionaryPath}) {
      if (disk::SameFile(*input, output)) {
        err << kProgramName << ": " << output << " is an input; give --mend another folder\n";
        return 2;
      }
    }
  }

  mend::Choices choices;
  // A frame named on the command line is the first frame of that name.
  for (const auto& [node, frame] : options.nodeChoices) choices.nodes.push_back({node, frame});
  for (const auto& [old, to] : options.textureChoices) choices.materialTextures.push_back(mend::TexturePickOf(old, to));
  choices.pieceNodes = PiecesNodes(options.newNodes);
  for (const auto& [node, colour] : options.nodeColours) choices.colours.emplace_back(node, *mend::ColourNamed(colour));
  check::CheckOptions checkOptions;
  checkOptions.drive = false;
  // The car read and judged once; the mend reads and judges only what it makes.
  const check::Car car =
      check::ReadCar(std::move(model.bytes), modelPath, std::move(dictionary.bytes), dictionaryPath);
  const check::CheckResult before = check::Check(car, checkOptions);
  const mend::Mended mended = mend::MendCar(car, before.verdict, choices, checkOptions);
  for (const std::string& line : mended.errors) err << line << "\n";
  if (!mended.errors.empty()) return 1;
  out << "Kestrune mend: " << modelPath << ", " << dictionaryPath << "\n";
  out << mend::CommandLineWords(mended);

  // Both files staged, then put in place in one commit: a failure leaves
  // neither; a crash while they are renamed can leave the new model beside
  // the old dictionary, which the next mend to this folder finishes or undoes.
  disk::Staging staging;
  if (const std::string fault = disk::MakeFolders(folder.string()); !fault.empty()) staging.Refuse(fault);
  staging.Stage(modelOut, mended.model);
  staging.Stage(dictionaryOut, mended.dictionary);
  staging.Watch(modelPath, modelSeen);
  staging.Watch(dictionaryPath, dictionarySeen);
  const std::string fault = staging.PutInPlace();
  for (const std::string& line : staging.Tidied()) err << kProgramName << ": " << line << "\n";
  if (!fault.empty()) {
    err << kProgramName << ": " << fault << "\n";
    return 1;
  }
  for (const std::string* path : {&modelOut, &dictionaryOut}) out << "wrote " << *path << "\n";
  // The written files' verdict, as --model words any car's: the mended car's
  // check, or the car's own when nothing was mended.
  const bool changed = mended.after.has_value();
  out << "\n"
      << check::NotesOf(modelOut, dictionaryOut, changed ? mended.after->words : before.words,
                        changed ? mended.car->model : car.model)
      << "\n";
  return 0;
}

}  // namespace cli
