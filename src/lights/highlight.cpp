#include "lights/highlight.hpp"

#include "lights/restore_list.hpp"

namespace lights {

namespace {
constexpr std::uint32_t kLitAmbientBits = 0x42C80000;  // 100.0f
}

void HighlightFrame(VehExtended& record, host::HostFrame* frame) {
  if (frame == nullptr) return;
  auto* head = host::FieldAddress<unsigned char>(frame, host::layout::kFrameObjectList);
  for (auto* link = host::ReadField<unsigned char*>(head, 0); link != head;
       link = host::ReadField<unsigned char*>(link, 0)) {
    auto* geometry = host::ReadField<host::HostGeometry*>(link, host::layout::kLinkGeometry);
    host::HostForAllMaterials(geometry, &HighlightMaterial, &record);
  }
}

host::HostMaterial* HighlightMaterial(host::HostMaterial* material, void* data) noexcept {
  const auto& record = *static_cast<const VehExtended*>(data);
  std::uint32_t* texture = host::MaterialTextureWord(material);
  // A material switched earlier in this drawing shows the on texture now, so
  // it is never saved twice.
  if (*texture != static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.offTexture))) return material;
  std::uint32_t* ambient = host::MaterialAmbientWord(material);
  // A change that could not be saved could not be undone: the material stays unlit.
  if (!restoreList.Save(texture) || !restoreList.Save(ambient)) return material;
  *ambient = kLitAmbientBits;
  *texture = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.onTexture));
  return material;
}

}  // namespace lights
