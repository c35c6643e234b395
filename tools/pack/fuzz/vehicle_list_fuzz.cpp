// libFuzzer entry: any bytes as a vehicle list must come back as cars and
// problems, never a crash: each car from a line of the text, its number
// listed once, and every car paired (with no files given, all are missing).
// Built and run by scripts/fuzz (fuzz/CMakeLists.txt), from the lists the
// pack tests read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "pack/pairing.hpp"
#include "archive/vehicle_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const archive::VehicleList list = archive::ReadVehicleList(text, "vehicles.ide");
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  std::set<std::uint16_t> numbers;
  for (const archive::ListedCar& car : list.cars) {
    if (car.line < 1 || car.line > lines || !numbers.insert(car.number).second) std::abort();
    if (car.model.empty() || car.dictionary.empty() || car.type.empty()) std::abort();
  }
  const pack::Pairing pairing = pack::Pair({}, &list);
  if (pairing.cars.size() != list.cars.size()) std::abort();
  for (const pack::PairedCar& car : pairing.cars) {
    if (car.modelPart || car.dictionaryPart) std::abort();
  }
  return 0;
}
