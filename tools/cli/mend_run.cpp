#include "cli/mend_run.hpp"

#include <filesystem>
#include <string>

#include "cli/pieces_run.hpp"
#include "disk/disk.hpp"
#include "disk/write.hpp"
#include "drive/model_file.hpp"
#include "lights/light_phases.hpp"
#include "mend/mend.hpp"

namespace fs = std::filesystem;

namespace preview {

int RunMend(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string modelPath = options.model;
  const std::string dictionaryPath = options.txd.empty() ? DictionaryBeside(options.model) : options.txd;
  // Noted before the first byte is read: files changed meanwhile are refused.
  disk::Identity modelSeen, dictionarySeen;
  disk::IdentityOf(modelPath, modelSeen);
  disk::IdentityOf(dictionaryPath, dictionarySeen);
  const disk::WholeFile model = disk::ReadWholeFile(modelPath);
  const disk::WholeFile dictionary = disk::ReadWholeFile(dictionaryPath);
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
  choices.nodes = options.nodeChoices;
  for (const auto& [old, to] : options.textureChoices) choices.materialTextures.push_back(mend::TexturePickOf(old, to));
  choices.pieceNodes = PiecesNodes(options.newNodes);
  for (const auto& [node, colour] : options.nodeColours) choices.colours.emplace_back(node, *mend::ColourNamed(colour));
  check::CheckOptions checkOptions;
  checkOptions.drive = false;
  const mend::Mended mended = mend::MendCar(model.bytes, modelPath, dictionary.bytes, dictionaryPath, choices,
                                            checkOptions);
  for (const std::string& line : mended.errors) err << line << "\n";
  if (!mended.errors.empty()) return 1;
  out << "Kestrune mend: " << modelPath << ", " << dictionaryPath << "\n";
  for (const mend::Fix& fix : mended.fixes) {
    if (fix.made) {
      out << "mended: " << fix.what << "\n";
    } else if (!fix.options.empty()) {
      out << "needs a choice: " << fix.what << "\n  choose from: ";
      for (std::size_t i = 0; i < fix.options.size(); ++i) out << (i ? ", " : "") << fix.options[i];
      std::string command =
          "--material-texture " + (fix.node.empty() ? "" : fix.node + ":") + "TEXTURE=" + lights::kLightTexture;
      if (fix.kind == mend::FixKind::NodeMissing) command = "--node " + fix.node + "=FRAME";
      if (fix.kind == mend::FixKind::NodeFromPieces) command = "--new-node " + fix.node + "=PIECE[,PIECE...]";
      out << "\n  with " << command << "\n";
      if (fix.kind == mend::FixKind::NodeMissing) out << "  " << mend::PartsNotOffered(fix.node) << "\n";
    } else {
      out << "not mended: " << fix.what << "\n";
    }
  }
  for (const mend::LightMaterialChange& change : mended.lightMaterials) out << mend::Words(change) << "\n";
  for (const std::string& note : mended.notes) out << "note: " << note << "\n";
  if (mended.fixes.empty() && mended.notes.empty()) out << "nothing to mend\n";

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
  // The mended files through the one check, as --model checks any car.
  const check::CheckResult after =
      check::CheckModel(mended.model, modelOut, mended.dictionary, dictionaryOut, checkOptions);
  for (const std::string& line : after.errors) err << line << "\n";
  if (!after.errors.empty()) return 1;
  out << "\n" << after.notes << "\n";
  return 0;
}

}  // namespace preview
