/*
 * Builds the sentences for a mend from its plain fields and hands them back as strings, keeping no
 * state between calls. The sentence for a single fix is the core: the command line report and the
 * pack status both take it from Words and put their own prefix before it. A fix counts as waiting
 * when it is not made and its options are not empty, a test that the report, the state label and
 * the outcome line share. The pack status is told by its caller whether a choice waits.
 */
#include "mend/words.hpp"

#include <algorithm>

#include "lights/light_phases.hpp"
#include "text/text.hpp"
#include "verdict/node_id.hpp"

namespace mend {

namespace {

using lights::kLightTexture;
using lights::kLitTexture;
using text::Quote;

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + Quote(item);
  return out;
}

// "no frame is the siren's left light".
std::string NoFrameFor(std::string_view node) {
  // The name must match a table entry exactly to get the friendly wording; any other name falls
  // through to the quoted form below.
  for (const verdict::NodeId& id : verdict::kNodes) {
    if (id.Name() == node) {
      return "no frame is the " + std::string(id.Siren() ? "siren's " : "strobe's ") + std::string(id.Word()) +
             " light";
    }
  }
  return "no frame is " + Quote(node);
}

// The separator depends on the list so far, so the first item gets none: adding "a" and then "b"
// gives "a; b".
void Add(std::string& list, const std::string& item) { list += (list.empty() ? "" : "; ") + item; }

}  // namespace

std::string Words(const Fix& fix) {
  // This comes before the switch because a failed write overrides the kind: the sentences below
  // would describe a change that was not made.
  if (!fix.unwritten.empty()) return Quote(fix.unwritten) + " is not made: " + fix.why;
  const std::string exactly = ": names are matched exactly";
  switch (fix.kind) {
    case FixKind::NodeCase: return "the frame " + Quote(fix.from) + " is renamed " + Quote(fix.to) + exactly;
    case FixKind::NodeMissing:
      // An empty from means that no frame has been picked yet, so the sentence asks for one
      // instead of telling of a rename.
      if (fix.from.empty()) return NoFrameFor(fix.node) + ": pick the frame to rename " + Quote(fix.node);
      return "the frame " + Quote(fix.from) + " is renamed " + Quote(fix.to);
    case FixKind::NoLightMaterial:
      // Three forms: with no from, the texture is still to be picked and the options are listed;
      // with from but no node, the change covers materials of the whole model that use the
      // texture; with both, only those of the node's objects.
      if (fix.from.empty()) {
        return "the objects of " + Quote(fix.node) + " have no material with " + Quote(kLightTexture) +
               ": pick the textures whose materials become light materials (" + Join(fix.options) + ")";
      }
      if (fix.node.empty()) return "materials that use " + Quote(fix.from) + " get " + Quote(fix.to);
      return "materials of the objects of " + Quote(fix.node) + " that use " + Quote(fix.from) + " get " +
             Quote(fix.to);
    case FixKind::LitMaterial:
      return "materials made with " + Quote(fix.from) + " get " + Quote(fix.to) +
             ": the lit texture is the plugin's to switch to";
    case FixKind::TextureCase:
      // The flag tells which side of the mismatch changes: the texture's own name in the
      // dictionary, or the name that the materials ask for.
      if (fix.inDictionary) return "the texture " + Quote(fix.from) + " is renamed " + Quote(fix.to) + exactly;
      return "materials that use " + Quote(fix.from) + " get " + Quote(fix.to) + exactly;
    case FixKind::LitTextureMissing:
      return Quote(kLitTexture) + " is made from " + Quote(kLightTexture) + ", brightened";
    case FixKind::NodeFromPieces:
      return "the new node " + Quote(fix.node) + " is made of " + std::to_string(fix.triangles) + " triangle" +
             (fix.triangles == 1 ? "" : "s") + " moved from its pieces, lit " + fix.to;
    case FixKind::EmptyNode: return Quote(fix.node) + " has no object: pick the pieces of the car to put under it";
    // The one kind that leaves the switch by break; its sentence is the return after it, where
    // withLit decides whether one texture or two are named.
    case FixKind::BothTexturesMissing: break;
  }
  return fix.withLit ? Quote(kLightTexture) + " and " + Quote(kLitTexture) + " are drawn and added"
                     : Quote(kLightTexture) + " is drawn and added";
}

// Only the count before carries the noun, so it alone decides the plural.
std::string Words(const LightMaterialChange& change) {
  return change.node + ": " + std::to_string(change.before) + " light material" + (change.before == 1 ? "" : "s") +
         " before, " + std::to_string(change.after) + " after";
}

std::string CommandLineWords(const Mended& mended) {
  std::string out;
  for (const Fix& fix : mended.fixes) {
    // Made is tested before options, so a made fix that still carries its options is reported as
    // mended and asks for nothing.
    if (fix.made) {
      out += "mended: " + Words(fix) + "\n";
    } else if (!fix.options.empty()) {
      out += "needs a choice: " + Words(fix) + "\n  choose from: ";
      // The separator goes by index because out already holds the report so far and cannot show
      // which option is first.
      for (std::size_t i = 0; i < fix.options.size(); ++i) out += (i ? ", " : "") + fix.options[i];
      // The default is the material option, with the node as a prefix only when there is one:
      // "siren_l:TEXTURE=" against plain "TEXTURE=". The two kinds below replace it, so another
      // kind that offers options needs its own line here or it prints this command.
      std::string command =
          "--material-texture " + (fix.node.empty() ? "" : fix.node + ":") + "TEXTURE=" + kLightTexture;
      if (fix.kind == FixKind::NodeMissing) command = "--node " + fix.node + "=FRAME";
      if (fix.kind == FixKind::EmptyNode) command = "--new-node " + fix.node + "=PIECE[,PIECE...]";
      out += "\n  with " + command + "\n";
      if (fix.kind == FixKind::NodeMissing) out += "  " + PartsNotOffered(fix.node) + "\n";
    } else {
      out += "not mended: " + Words(fix) + "\n";
    }
  }
  for (const LightMaterialChange& change : mended.lightMaterials) out += Words(change) + "\n";
  for (const std::string& note : mended.notes) out += "note: " + note + "\n";
  if (mended.fixes.empty() && mended.notes.empty()) out += "nothing to mend\n";
  return out;
}

std::string StateWords(const Fix& fix) {
  return fix.made ? "made" : !fix.options.empty() ? "waits for a pick" : "not made";
}

std::string OutcomeWords(const Mended& mended, std::string_view modelName, std::string_view dictionaryName) {
  if (!mended.errors.empty()) return "";
  std::string changed;
  if (mended.modelChanged) changed = std::string(modelName);
  // With both files changed this reads "model and dictionary"; with one, just that name.
  if (mended.dictionaryChanged) changed += (changed.empty() ? "" : " and ") + std::string(dictionaryName);
  const bool waiting = std::any_of(mended.fixes.begin(), mended.fixes.end(),
                                   [](const Fix& fix) { return !fix.made && !fix.options.empty(); });
  if (changed.empty()) {
    if (waiting) return "Nothing is changed yet: pick above what each waiting fix asks for.";
    // Fixes that are neither made nor waiting give an empty line here, since "nothing to mend"
    // would be untrue of them.
    return mended.fixes.empty() ? "Nothing to mend: no fix is called for." : "";
  }
  // The verdict in mended.after is read only past this return, so that code relies on Offered()
  // being true.
  if (!mended.Offered()) {
    return "Changed: " + changed + "; but no light node lights in the mended files, so they are not offered.";
  }
  std::vector<std::string> lit;
  for (const auto& node : mended.after->verdict.nodes) {
    if (node.lights) lit.emplace_back(node.name);
  }
  std::string names;
  for (const std::string& name : lit) names += (names.empty() ? "" : ", ") + name;
  // The verb follows the number of names: "siren_l lights." for one, "siren_l, siren_r light." for
  // two.
  return "Changed: " + changed + ". In the mended files " + names + (lit.size() > 1 ? " light." : " lights.") +
         (waiting ? " A fix still waits for a pick." : "");
}

std::string PackStatus(const std::vector<Fix>& fixes, const std::vector<std::string>& notes, bool mended,
                       bool waiting, std::string_view refused) {
  std::string made, pending;
  for (const Fix& fix : fixes) Add(fix.made ? made : pending, Words(fix));
  for (const std::string& note : notes) Add(pending, note);
  // A refusal wins over mended, and the made list is then left out. With one fix made, one waiting
  // and no refusal, the whole reads "mended: A; needs a choice: B".
  std::string status = !refused.empty() ? RefusedStatus(refused) : mended ? "mended: " + made : "";
  // Only a fix that waits for a choice makes the rest a choice to make.
  if (!pending.empty()) status += (status.empty() ? "" : "; ") + std::string(waiting ? "needs a choice: " : "") + pending;
  return status;
}

// The reason lands between a colon and a full stop, so it should be a phrase without its own end
// mark.
std::string RenameRefusedWords(std::string_view name, std::string_view reason, std::string_view node) {
  return "the frame " + Quote(name) + " is one of the car's own parts and is never renamed: " + std::string(reason) +
         ". Make a new node from its pieces instead: --pieces lists them, then --new-node " + std::string(node) +
         "=PIECE";
}

std::string PartsNotOffered(std::string_view node) {
  return "the car's own parts (its root frame, chassis, wheels, doors, bonnet, boot, bumpers, windscreen, exhaust, "
         "headlights, taillights and the dummies the game places things at) are not offered: the game finds them by "
         "their names; for a light inside one, --new-node " +
         std::string(node) + "=PIECE makes a node of its pieces (--pieces lists them)";
}

std::string RefusedStatus(std::string_view why) { return "not mended: " + std::string(why); }

}  // namespace mend
