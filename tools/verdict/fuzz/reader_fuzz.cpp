// libFuzzer entry: any bytes, as either kind of file, must come back as a
// model or an error, never as a crash. A model that reads is judged, the
// verdict worded and its frames placed too, since all index by what the
// reader accepted.
// Built and run by scripts/fuzz (fuzz/CMakeLists.txt), from the files that the
// reader's tests write.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "lights/light_phases.hpp"
#include "modelfile/reader.hpp"
#include "verdict/verdict.hpp"
#include "verdict/words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const modelfile::ModelResult model = modelfile::ReadModel(bytes, "fuzz.dff");
  (void)modelfile::ReadDictionary(bytes, "fuzz.txd");
  if (const auto* m = std::get_if<modelfile::Model>(&model)) {
    const modelfile::Dictionary lit{{lights::kLightTexture, lights::kLitTexture}};
    (void)verdict::WordVerdict(verdict::JudgeStages(*m, lit, {}));
    (void)modelfile::Placements(*m);
  }
  return 0;
}
