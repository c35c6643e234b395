#include "lights/highlight.hpp"

namespace lights {

namespace {

constexpr std::uint32_t kLitAmbientBits = 0x42C80000;  // 100.0f

struct Highlighting {
  RestoreList& restoreList;
  std::uint32_t offWord;
  std::uint32_t onWord;
};

// Called back by the host's material walk, so nothing may escape from it.
host::HostMaterial* HighlightMaterial(host::HostMaterial* material, void* data) noexcept {
  const auto& highlighting = *static_cast<const Highlighting*>(data);
  std::uint32_t* texture = host::port::MaterialTextureWord(material);
  // A material switched earlier in this drawing shows the on texture now, so
  // it is never saved twice.
  if (*texture != highlighting.offWord) return material;
  std::uint32_t* ambient = host::port::MaterialAmbientWord(material);
  // A change that could not be saved could not be undone: the material stays unlit.
  if (!highlighting.restoreList.Save(texture) || !highlighting.restoreList.Save(ambient)) return material;
  *ambient = kLitAmbientBits;
  *texture = highlighting.onWord;
  return material;
}

}  // namespace

void HighlightFrame(RestoreList& restoreList, const VehExtended& record, host::HostFrame* frame) {
  if (frame == nullptr) return;
  Highlighting highlighting{restoreList, host::port::TextureWord(record.offTexture),
                            host::port::TextureWord(record.onTexture)};
  host::port::VisitNodeMaterials(frame, &HighlightMaterial, &highlighting);
}

}  // namespace lights
