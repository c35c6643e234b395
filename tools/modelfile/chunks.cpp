/*
 * Puts the words to a name's fault and to a chunk's type, and lays out a chunk's bytes. The three
 * functions are independent and keep no state.
 */
#include "modelfile/chunks.hpp"

#include "text/bytes.hpp"
#include "text/text.hpp"

namespace modelfile {

// An empty result means the name is fine. The too-long case leaves the switch for the last return:
// 40 bytes against a limit of 31 reads "is 40 bytes, longer than the 31".
std::string NameFaultWords(std::string_view name, std::size_t limit, std::string_view what) {
  const std::string field(what);
  switch (FaultOfName(name, limit)) {
    case NameFault::kNone: return {};
    case NameFault::kEmpty: return "a " + field + " cannot be empty";
    case NameFault::kNul: return "a " + field + " cannot hold a NUL byte";
    case NameFault::kTooLong: break;
  }
  return text::Quote(name) + " is " + std::to_string(name.size()) + " bytes, longer than the " + std::to_string(limit) +
         " a " + field + " can hold";
}

// An unlisted type gives an empty view, which callers must handle; the others view string
// literals, so they stay valid.
std::string_view chunk::Name(std::uint32_t type) {
  switch (type) {
    case kStruct: return "Struct";
    case kString: return "String";
    case kExtension: return "Extension";
    case kTexture: return "Texture";
    case kMaterial: return "Material";
    case kMaterialList: return "Material List";
    case kFrameList: return "Frame List";
    case kGeometry: return "Geometry";
    case kClump: return "Clump";
    case kAtomic: return "Atomic";
    case kTextureNative: return "Texture Native";
    case kTextureDictionary: return "Texture Dictionary";
    case kGeometryList: return "Geometry List";
    case kBinMesh: return "Bin Mesh";
    case kNodeName: return "Node Name";
    default: return {};
  }
}

// The size field counts the body alone, without the three header fields before it.
std::string chunk::ChunkBytes(std::uint32_t type, std::uint32_t stamp, std::string_view body) {
  std::string out;
  text::binary::PutU32(out, type);
  text::binary::PutU32(out, static_cast<std::uint32_t>(body.size()));
  text::binary::PutU32(out, stamp);
  out += body;
  return out;
}

}  // namespace modelfile
