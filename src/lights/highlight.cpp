#include "lights/highlight.hpp"

namespace lights {

namespace {

constexpr std::uint32_t kLitAmbientBits = 0x42C80000;  // 100.0f

// Called back by the host's material walk, so nothing may escape from it.
host::HostMaterial* LightMaterial(host::HostMaterial* material, void* data) noexcept {
  auto& core = *static_cast<LightCore*>(data);
  const VehExtended& record = *core.drawing;
  std::uint32_t* texture = host::port::MaterialTextureWord(material);
  // A material switched earlier in this drawing shows the on texture now, so
  // it is never saved twice.
  if (*texture != host::port::TextureWord(record.offTexture)) return material;
  std::uint32_t* ambient = host::port::MaterialAmbientWord(material);
  // A change that could not be saved could not be undone: the material stays unlit.
  if (!core.restoreList.Save(texture) || !core.restoreList.Save(ambient)) return material;
  *ambient = kLitAmbientBits;
  *texture = host::port::TextureWord(record.onTexture);
  return material;
}

}  // namespace

void LightNodeMaterials(LightCore& core, const VehExtended& record, host::HostFrame* frame) {
  if (frame == nullptr) return;
  core.drawing = &record;
  host::port::VisitNodeMaterials(frame, &LightMaterial, &core);
}

}  // namespace lights
