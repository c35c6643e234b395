#pragma once
// Code that a patched host site leads to. A stub keeps the host's __thiscall
// convention (the object stays in ECX, the callee removes stack arguments),
// raises its event around the former target and hands the former target's
// 32-bit result back unchanged. A stub reached by a jump returns to the caller
// of the jumping host function, exactly as the former target would have.
// The host keeps its stack aligned to 4 bytes only, so stubs realign it for
// code built to expect more.

#include <cstddef>

#include "host/event.hpp"

struct CVehicle;

// GCC for Linux calls __thiscall on a free function unusual; it is exactly what
// a stub the host calls as a member function needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

namespace host {

template <typename... Args>
using ThisCall = int(__attribute__((thiscall)) *)(Args...);

// Events whose host step has no object of interest: ECX is passed through as it came.
template <Event<>& (*GetEvent)()>
__attribute__((thiscall, force_align_arg_pointer)) int PoolsReadyStub(void* self) {
  auto& event = GetEvent();
  return event.Raise([&] { return reinterpret_cast<ThisCall<void*>>(event.FormerTarget(0))(self); });
}

template <Event<CVehicle*>& (*GetEvent)(), std::size_t Site>
__attribute__((thiscall, force_align_arg_pointer)) int VehicleStub(CVehicle* vehicle) {
  auto& event = GetEvent();
  return event.Raise([&] { return reinterpret_cast<ThisCall<CVehicle*>>(event.FormerTarget(Site))(vehicle); },
                     vehicle);
}

template <Event<CVehicle*, int>& (*GetEvent)()>
__attribute__((thiscall, force_align_arg_pointer)) int ModelSetStub(CVehicle* vehicle, int modelIndex) {
  auto& event = GetEvent();
  return event.Raise(
      [&] { return reinterpret_cast<ThisCall<CVehicle*, int>>(event.FormerTarget(0))(vehicle, modelIndex); },
      vehicle, modelIndex);
}

}  // namespace host

#pragma GCC diagnostic pop
