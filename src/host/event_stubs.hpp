#pragma once
// Code that a patched host site leads to. A stub keeps the host's __thiscall
// convention (the object stays in ECX, the callee removes stack arguments),
// raises its event around the former target and hands the former target's
// 32-bit result back unchanged. A stub reached by a jump returns to the caller
// of the jumping host function, exactly as the former target would have.
// The host keeps its stack aligned to 4 bytes only, so stubs realign it for
// code built to expect more.
//
// Each site is a type of its own, named by its event and its host address: its
// stub and the link that tells the stub where the site led before are made
// together, so a stub cannot be wired to another site's former target. The
// link also hands the stub its event once the site is patched, so a drawing
// goes straight to the handlers, past the event's first-use guard.

#include <cstdint>

#include "host/event.hpp"

struct CVehicle;

// GCC for Linux calls __thiscall on a free function unusual; it is exactly what
// a stub the host calls as a member function needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

namespace host {

template <typename... Args>
using ThisCall = int(__attribute__((thiscall)) *)(Args...);

// A site whose host step has no object of interest: ECX is passed through as it came.
template <Event<>& (*GetEvent)(), std::uintptr_t Address, SiteKind Kind>
struct PoolsReadySite {
  static inline SiteLink link{0, nullptr};

  __attribute__((thiscall, force_align_arg_pointer)) static int Stub(void* self) noexcept {
    const auto former = reinterpret_cast<ThisCall<void*>>(link.formerTarget);
    auto* event = static_cast<Event<>*>(link.event);
    if (event == nullptr) return former(self);
    return event->Raise([&] { return former(self); });
  }
  static EventSite Describe() { return EventSite{Address, Kind, CodeAddress(&Stub), &link}; }
};

template <Event<CVehicle*>& (*GetEvent)(), std::uintptr_t Address, SiteKind Kind>
struct VehicleSite {
  static inline SiteLink link{0, nullptr};

  __attribute__((thiscall, force_align_arg_pointer)) static int Stub(CVehicle* vehicle) noexcept {
    const auto former = reinterpret_cast<ThisCall<CVehicle*>>(link.formerTarget);
    auto* event = static_cast<Event<CVehicle*>*>(link.event);
    if (event == nullptr) return former(vehicle);
    return event->Raise([&] { return former(vehicle); }, vehicle);
  }
  static EventSite Describe() { return EventSite{Address, Kind, CodeAddress(&Stub), &link}; }
};

template <Event<CVehicle*, int>& (*GetEvent)(), std::uintptr_t Address, SiteKind Kind>
struct ModelSetSite {
  static inline SiteLink link{0, nullptr};

  __attribute__((thiscall, force_align_arg_pointer)) static int Stub(CVehicle* vehicle, int modelIndex) noexcept {
    const auto former = reinterpret_cast<ThisCall<CVehicle*, int>>(link.formerTarget);
    auto* event = static_cast<Event<CVehicle*, int>*>(link.event);
    if (event == nullptr) return former(vehicle, modelIndex);
    return event->Raise([&] { return former(vehicle, modelIndex); }, vehicle, modelIndex);
  }
  static EventSite Describe() { return EventSite{Address, Kind, CodeAddress(&Stub), &link}; }
};

}  // namespace host

#pragma GCC diagnostic pop
