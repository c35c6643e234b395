#pragma once
// Little-endian fields of the game's binary files (model files, texture
// dictionaries, the model archive), read and written the one way every
// format of the tools does. Readers check bounds before they call these.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace text::binary {

inline std::uint16_t U16At(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t U32At(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

inline float F32At(std::string_view bytes, std::size_t at) {
  static_assert(sizeof(float) == 4, "the files store 32-bit floats");
  const std::uint32_t bits = U32At(bytes, at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void PutU8(std::string& out, std::uint32_t value) { out += static_cast<char>(value & 0xFF); }

inline void PutU16(std::string& out, std::uint32_t value) {
  PutU8(out, value);
  PutU8(out, value >> 8);
}

inline void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) PutU8(out, value >> (8 * i));
}

inline void PutF32(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(out, bits);
}

// Overwrites four bytes at `at`; the caller has checked they are there.
inline void SetU32(std::string& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A fixed-size name field: the text up to its first NUL, or all of it.
inline std::string UpToNul(std::string_view field) { return std::string(field.substr(0, field.find('\0'))); }

}  // namespace text::binary
