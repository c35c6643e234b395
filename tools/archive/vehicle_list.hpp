#pragma once
// The game's vehicle list, "vehicles.ide": of its sections only `cars` is
// read, to the line `end`. `#` starts a comment; commas and spaces both
// separate columns. The first four columns are the model number, the model's
// name, its texture dictionary's name and the vehicle type.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

struct ListedCar {
  std::uint16_t number = 0;
  std::string model;       // without extension, as written
  std::string dictionary;  // without extension, as written
  std::string type;
  std::size_t line = 0;    // from 1
};

struct VehicleList {
  std::vector<ListedCar> cars;  // in file order; a number listed twice is kept once, the first
  std::vector<std::string> problems;  // each names its line
};

VehicleList ReadVehicleList(std::string_view text, std::string_view fileName);

}  // namespace archive
