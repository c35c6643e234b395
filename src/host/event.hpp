#pragma once
// A host event: handlers before and after one host step, reached through
// redirected call or jump sites. The sites are patched at the first
// subscription and put back when the event is destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "host/site_patch.hpp"

namespace host {

// Where a function's code starts, as a site's new target.
template <typename F>
const void* CodeAddress(F* function) {
  return reinterpret_cast<const void*>(function);
}

struct EventSite {
  std::uintptr_t address;  // host address, relocated at install time
  SiteKind kind;
  const void* stub;
};

// The sites of one event: installs them once, remembers where each used to
// lead, and restores them in reverse order of installation.
class EventSites {
 public:
  static constexpr std::size_t kMaxSites = 2;

  explicit EventSites(std::initializer_list<EventSite> sites);
  ~EventSites();
  EventSites(const EventSites&) = delete;
  EventSites& operator=(const EventSites&) = delete;

  // Patches every site if this has not been tried yet and the host is a build
  // we know. Later calls do nothing, whatever the first one found.
  void InstallOnce();
  bool InstallTried() const { return installTried_; }
  std::uintptr_t FormerTarget(std::size_t site) const { return formerTargets_[site]; }

 private:
  std::array<EventSite, kMaxSites> sites_{};
  std::size_t siteCount_ = 0;
  std::array<std::uintptr_t, kMaxSites> formerTargets_{};
  std::vector<SitePatch> patches_;
  bool installTried_ = false;
};

template <typename... Args>
class Event {
 public:
  using Function = void (*)(Args...);

  explicit Event(std::initializer_list<EventSite> sites) : sites_(sites) {}

  // A plain function already in the list is not added again; other callables
  // are always appended.
  void Before(Function handler) { Subscribe(before_, handler); }
  void After(Function handler) { Subscribe(after_, handler); }
  void Before(std::function<void(Args...)> handler) { Subscribe(before_, std::move(handler)); }
  void After(std::function<void(Args...)> handler) { Subscribe(after_, std::move(handler)); }

  // Runs the before-list, the host's former step once, then the after-list,
  // and hands the step's result back untouched.
  template <typename CallFormer>
  int Raise(CallFormer&& callFormer, Args... args) {
    Run(before_, args...);
    const int result = callFormer();
    Run(after_, args...);
    return result;
  }

  std::uintptr_t FormerTarget(std::size_t site) const { return sites_.FormerTarget(site); }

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
  static void Run(const std::vector<Handler>& list, Args... args) {
    // By index: a handler may subscribe another one while we run.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].plain != nullptr) {
        list[i].plain(args...);
      } else {
        list[i].callable(args...);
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
