#pragma once
// A host event: handlers before and after one host step, reached through
// redirected call or jump sites. The sites are patched at the first
// subscription and put back when the event is destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "host/site_patch.hpp"

namespace host {

// Where a function's code starts, as a site's new target.
template <typename F>
const void* CodeAddress(F* function) {
  return reinterpret_cast<const void*>(function);
}

// What a stub knows of its own site, kept in plain static storage of the
// stub's own so that the stub never depends on the event object's lifetime.
struct SiteLink {
  std::uintptr_t formerTarget;  // where the site led before us
  void* event;  // the event whose handlers the stub runs; null before install and once the event is down
};

struct EventSite {
  std::uintptr_t address;  // host address, relocated at install time
  SiteKind kind;
  const void* stub;
  SiteLink* link;  // the stub's own
};

// The sites of one event: installs them once, tells each stub where its site
// used to lead, and at the end restores them in reverse order of installation.
class EventSites {
 public:
  static constexpr std::size_t kMaxSites = 2;

  // `event` is what each stub is handed once its site leads to it.
  template <std::size_t N>
  EventSites(const EventSite (&sites)[N], void* event) : siteCount_(N), event_(event) {
    static_assert(N >= 1 && N <= kMaxSites, "an event has one or two host sites");
    for (std::size_t i = 0; i < N; ++i) sites_[i] = sites[i];
  }
  ~EventSites();
  EventSites(const EventSites&) = delete;
  EventSites& operator=(const EventSites&) = delete;

  // Patches every site if this has not been tried yet, the host is a build we
  // know and the plugin has not stood down. Later calls do nothing, whatever
  // the first one found.
  void InstallOnce() noexcept;

  // Handlers stop, and every site we still own gets the host's bytes back.
  void TakeDown() noexcept;

 private:
  friend void StandDown() noexcept;
  friend void ForEachUnpatchedSite(void (*visit)(const PatchError& error, void* context), void* context);

  std::array<EventSite, kMaxSites> sites_{};
  std::size_t siteCount_;
  void* event_;
  std::array<SitePatch, kMaxSites> patches_{};
  std::size_t patchCount_ = 0;
  std::array<PatchError, kMaxSites> errors_{};
  std::array<bool, kMaxSites> failed_{};
  bool installTried_ = false;
  // Events that have tried their sites, in the order they did, for standing down.
  EventSites* next_ = nullptr;
};

// The plugin's hooks come off the host for good: every event's handlers stop,
// every site is written back where it still holds our bytes, and no event
// patches anything later. Used when start-up fails halfway.
void StandDown() noexcept;

// Whether the plugin has stood down, for whatever reason.
bool HasStoodDown() noexcept;

// Calls `visit` for every site that was tried and left as the host has it,
// in the order the sites were tried.
void ForEachUnpatchedSite(void (*visit)(const PatchError& error, void* context), void* context);

template <typename... Args>
class Event {
 public:
  using Function = void (*)(Args...);

  // Room for every handler the plugin subscribes, and some: subscribing a
  // plain function never allocates (a callable is kept in a list of its own,
  // which does), and a stub walks a short array in place.
  static constexpr std::size_t kMaxHandlers = 8;

  template <std::size_t N>
  explicit Event(const EventSite (&sites)[N]) : sites_(sites, this) {}

  // A plain function already in the list is not added again; other callables
  // are always appended. False when the list is full.
  bool Before(Function handler) { return Subscribe(before_, handler); }
  bool After(Function handler) { return Subscribe(after_, handler); }
  bool Before(std::function<void(Args...)> handler) { return Subscribe(before_, std::move(handler)); }
  bool After(std::function<void(Args...)> handler) { return Subscribe(after_, std::move(handler)); }

  // Takes a plain handler off both lists; the others keep their order.
  void Unsubscribe(Function handler) noexcept {
    Remove(before_, handler);
    Remove(after_, handler);
  }

  // How many handlers the lists hold together.
  std::size_t HandlerCount() const noexcept { return before_.count + after_.count; }

  // Handlers stop and the sites get the host's bytes back now rather than when
  // the event goes, for an owner that leaves before the event does.
  void TakeDown() noexcept { sites_.TakeDown(); }

  // Runs the before-list, the host's former step once, then the after-list,
  // and hands the step's result back untouched. Nothing a handler throws gets
  // past this: the host's frames cannot be unwound, and the host's step must
  // run whatever happened to our part.
  template <typename CallFormer>
  int Raise(CallFormer&& callFormer, Args... args) noexcept {
    Run(before_, args...);
    const int result = callFormer();
    Run(after_, args...);
    return result;
  }

 private:
  struct Handler {
    Function plain;
    const std::function<void(Args...)>* callable;  // in callables_, when plain is null
  };
  struct HandlerList {
    std::array<Handler, kMaxHandlers> handlers;
    std::size_t count = 0;
  };

  bool Subscribe(HandlerList& list, Function handler) {
    for (std::size_t i = 0; i < list.count; ++i) {
      if (list.handlers[i].plain == handler) return true;
    }
    if (list.count == kMaxHandlers) return false;
    list.handlers[list.count] = Handler{handler, nullptr};
    ++list.count;
    sites_.InstallOnce();
    return true;
  }
  bool Subscribe(HandlerList& list, std::function<void(Args...)> handler) {
    if (list.count == kMaxHandlers) return false;
    callables_.push_back(std::move(handler));
    list.handlers[list.count] = Handler{nullptr, &callables_.back()};
    ++list.count;
    sites_.InstallOnce();
    return true;
  }
  static void Remove(HandlerList& list, Function handler) noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.count; ++i) {
      if (list.handlers[i].plain != handler) list.handlers[kept++] = list.handlers[i];
    }
    list.count = kept;
  }
  void Run(const HandlerList& list, Args... args) noexcept {
    // The count is read at every step: a handler may subscribe another one
    // while we run, and that one runs in this raise too.
    for (std::size_t i = 0; i < list.count; ++i) {
      const Handler& handler = list.handlers[i];
      try {
        if (handler.plain != nullptr) {
          handler.plain(args...);
        } else {
          CallCallable(*handler.callable, args...);
        }
      } catch (...) {
        // This handler does nothing for this event (out of memory, most
        // likely); the others still get their turn.
      }
    }
  }

  // Out of line, so that the loop over plain handlers carries nothing for the
  // rarer callables.
  [[gnu::noinline]] static void CallCallable(const std::function<void(Args...)>& callable, Args... args) {
    callable(args...);
  }

  HandlerList before_;
  HandlerList after_;
  // A deque keeps every callable where it is while others are added, even
  // one that subscribes another while it runs.
  std::deque<std::function<void(Args...)>> callables_;
  // Declared last so that it is destroyed first: the host stops reaching the
  // stubs before the handler lists go.
  EventSites sites_;
};

}  // namespace host
