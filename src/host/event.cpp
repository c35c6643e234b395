#include "host/event.hpp"

#include "host/host_game.hpp"

namespace host {

namespace {

// Plain pointers and a flag: they need no construction or destruction, so they
// are valid however the plugin's objects come and go.
EventSites* firstTried = nullptr;
bool stoodDown = false;

}  // namespace

EventSites::~EventSites() {
  TakeDown();
  for (EventSites** at = &firstTried; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
}

void EventSites::InstallOnce() noexcept {
  if (installTried_ || stoodDown) return;
  installTried_ = true;
  const int version = HostVersionCode();
  if (version != 1001 && version != 1002) return;
  EventSites** tail = &firstTried;
  while (*tail != nullptr) tail = &(*tail)->next_;
  *tail = this;
  for (std::size_t i = 0; i < siteCount_; ++i) {
    const EventSite& site = sites_[i];
    auto result = SitePatch::Install(RelocateHostAddress(site.address), site.kind, site.stub);
    if (auto* patch = std::get_if<SitePatch>(&result)) {
      site.link->formerTarget = patch->FormerTarget();
      site.link->event = event_;
      patches_[patchCount_++] = std::move(*patch);
    } else {
      // A site we cannot follow stays as the host has it; the event just never
      // fires from there.
      errors_[i] = std::get<PatchError>(result);
      failed_[i] = true;
    }
  }
}

void EventSites::TakeDown() noexcept {
  // The stubs stop running handlers first: a site another module keeps for us
  // still ends at the host's step, and nothing of ours runs along the way.
  for (std::size_t i = 0; i < siteCount_; ++i) sites_[i].link->event = nullptr;
  while (patchCount_ > 0) patches_[--patchCount_].Restore();
}

void StandDown() noexcept {
  stoodDown = true;
  for (EventSites* sites = firstTried; sites != nullptr; sites = sites->next_) sites->TakeDown();
}

bool HasStoodDown() noexcept { return stoodDown; }

void ForEachUnpatchedSite(void (*visit)(const PatchError& error, void* context), void* context) {
  for (const EventSites* sites = firstTried; sites != nullptr; sites = sites->next_) {
    for (std::size_t i = 0; i < sites->siteCount_; ++i) {
      if (sites->failed_[i]) visit(sites->errors_[i], context);
    }
  }
}

}  // namespace host
