#pragma once
// A host event: handlers before and after one host step, reached through
// redirected call or jump sites. The sites are patched at the first
// subscription and put back when the event is destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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
  bool live;                    // handlers run; false before install and once the event is down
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

  template <std::size_t N>
  explicit EventSites(const EventSite (&sites)[N]) : siteCount_(N) {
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

// Calls `visit` for every site that was tried and left as the host has it,
// in the order the sites were tried.
void ForEachUnpatchedSite(void (*visit)(const PatchError& error, void* context), void* context);

template <typename... Args>
class Event {
 public:
  using Function = void (*)(Args...);

  template <std::size_t N>
  explicit Event(const EventSite (&sites)[N]) : sites_(sites) {}

  // A plain function already in the list is not added again; other callables
  // are always appended.
  void Before(Function handler) { Subscribe(before_, handler); }
  void After(Function handler) { Subscribe(after_, handler); }
  void Before(std::function<void(Args...)> handler) { Subscribe(before_, std::move(handler)); }
  void After(std::function<void(Args...)> handler) { Subscribe(after_, std::move(handler)); }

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
    Function plain = nullptr;
    std::function<void(Args...)> callable;
  };

  void Subscribe(std::vector<Handler>& list, Function handler) {
    for (const Handler& existing : list) {
      if (existing.plain == handler) return;
    }
    list.push_back(Handler{handler, {}});
    sites_.InstallOnce();
  }
  void Subscribe(std::vector<Handler>& list, std::function<void(Args...)> handler) {
    list.push_back(Handler{nullptr, std::move(handler)});
    sites_.InstallOnce();
  }
  static void Run(const std::vector<Handler>& list, Args... args) noexcept {
    // By index: a handler may subscribe another one while we run.
    for (std::size_t i = 0; i < list.size(); ++i) {
      try {
        if (list[i].plain != nullptr) {
          list[i].plain(args...);
        } else {
          list[i].callable(args...);
        }
      } catch (...) {
        // This handler does nothing for this event (out of memory, most
        // likely); the others still get their turn.
      }
    }
  }

  std::vector<Handler> before_;
  std::vector<Handler> after_;
  // Declared last so that it is destroyed first: the host stops reaching the
  // stubs before the handler lists go.
  EventSites sites_;
};

}  // namespace host
