#pragma once
// Mending a car: the slips behind most cars that never light, fixed in the
// model file and the texture dictionary themselves, then checked with the one
// check before the files are offered.
//
// Each fix answers what the check found: a light node named in another letter
// case, or missing (the model maker picks the frame that is that light); a
// node's objects without a light material (the model maker picks the textures
// whose materials on that node's objects become light materials); a material
// made with the lit texture; a light texture's name in another letter case; a
// dictionary without the lit texture (made from the light texture,
// brightened) or without both (drawn). The fixes that need no choice are
// always made, but only for a car that has at least one light node: a car
// with none, and given none, is left as it is. Every byte a fix does not
// touch is kept.
//
// A mend is planned, applied, then verified: each fix is found with the
// edits it needs, the edits are made in the files' bytes, and the mended
// files go through the one check. A fix is made only once its edits are in
// the mended files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check.hpp"
#include "mend/pieces_mend.hpp"

namespace mend {

enum class FixKind {
  NodeCase,          // a frame named as a light node but for letter case: renamed
  NodeMissing,       // no frame for a light position: the picked frame is renamed
  NoLightMaterial,   // a node's objects have no light material: the picked textures' materials get it
  LitMaterial,       // a material made with the lit texture: it gets the light texture
  TextureCase,       // a light texture's name in another letter case: written exactly
  LitTextureMissing, // the dictionary lacks the lit texture: made from the light texture
  BothTexturesMissing,  // the dictionary lacks both: both drawn
  NodeFromPieces,    // the picked pieces moved into a new light node in its colour (`to`)
  EmptyNode,         // a light node with no object: the pieces to put under it are picked (the last kind)
};

struct Fix {
  FixKind kind = FixKind::NodeCase;
  std::string node;     // the light node it is for, where it is for one
  // The frames (likeliest first) or textures to pick from, for a fix that
  // needs a choice.
  std::vector<std::string> options;
  std::vector<std::string> chosen;  // what was picked; empty: nothing yet
  // For a frame to pick: the frames' indexes, option by option, and the
  // picked one's.
  std::vector<std::uint32_t> optionFrames, chosenFrames;
  bool made = false;                // the mended files carry it
  // What changes: the frame renamed or the texture whose materials or whose
  // own name change (`from`), and what it becomes (`to`). For TextureCase, a
  // dictionary's texture renamed (`inDictionary`) or materials retextured;
  // for BothTexturesMissing, whether the lit texture is drawn too.
  std::string from, to;
  bool inDictionary = false;
  bool withLit = false;
  // For NodeFromPieces: the triangles moved.
  std::size_t triangles = 0;
  // A fix whose edits could not be made: the texture that could not be
  // written, and why.
  std::string unwritten, why;
};

// The reason of the verdict a fix answers.
verdict::ReasonKind Answers(FixKind kind);

// A texture whose materials get another (the light texture): on the objects
// of one light node, or with no node on every object of the model.
struct TexturePick {
  std::string from;
  std::string to;
  std::string node{};
};

// The frame picked to become a light node: by its index, as pointing at the
// car or a frame list picks it (two frames may share a name), or by its name
// (the first frame of that name), as the command line names it.
struct NodePick {
  std::string node;
  std::string frameName{};
  std::optional<std::uint32_t> frame{};
};

// A model maker's picks: a light node and the frame that becomes it; the
// textures whose materials get the light texture.
struct Choices {
  std::vector<NodePick> nodes;
  std::vector<TexturePick> materialTextures;
  // Pieces that become new light nodes, and those nodes' colours.
  std::vector<PiecesNode> pieceNodes{};
  std::vector<std::pair<std::string, LightColour>> colours{};
  bool Empty() const { return nodes.empty() && materialTextures.empty() && pieceNodes.empty() && colours.empty(); }
};

// A light node whose objects have another number of light materials in the
// mended files than in the files given.
struct LightMaterialChange {
  std::string node;
  std::size_t before = 0;
  std::size_t after = 0;
};


struct Mended {
  // Why the car was not mended, or a choice that names what is not there;
  // when there are any, the files are given back as they were.
  std::vector<std::string> errors;
  // Said of the files but not in the way of a mend: a console's dictionary
  // left alone.
  std::vector<std::string> notes;
  std::vector<Fix> fixes;
  // Per light node of the mended model, in the light nodes' order.
  std::vector<LightMaterialChange> lightMaterials;
  std::string model, dictionary;  // the mended files' bytes
  bool modelChanged = false, dictionaryChanged = false;
  // The mended files read once, and through the one check; none when
  // nothing was mended.
  std::optional<check::Car> car;
  std::optional<check::CheckResult> after;

  bool Changed() const { return modelChanged || dictionaryChanged; }
  // The mended files read back and some light node lights: only then are
  // they offered.
  bool Offered() const;
  // Fixes that still wait for a choice.
  std::vector<const Fix*> Waiting() const;
};

// `car` as read, and its verdict as the check with `options` gave it: the
// mend finds no fault again. The mended files are checked with `options`.
Mended MendCar(const check::Car& car, const verdict::Verdict& before, const Choices& choices = {},
               const check::CheckOptions& options = {});
// The same for a caller that keeps no car: the files read and judged here,
// without a drive.
Mended MendCar(std::string_view modelBytes, std::string_view modelName, std::string_view dictionaryBytes,
               std::string_view dictionaryName, const Choices& choices = {},
               const check::CheckOptions& options = {});

// "NAME=VALUE" into its two halves; false when there is no '=' or a half is empty.
bool SplitChoice(std::string_view text, std::pair<std::string, std::string>& out);

// OLD (every material of the model) or NODE:OLD (the materials of the
// objects of the light node NODE), given NEW. A prefix that is no light
// node's name is part of the texture's name.
TexturePick TexturePickOf(std::string_view old, std::string_view to);

}  // namespace mend
