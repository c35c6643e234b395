#include "host/event.hpp"

#include "host/host_game.hpp"

namespace host {

EventSites::EventSites(std::initializer_list<EventSite> sites) {
  for (const EventSite& s : sites) {
    if (siteCount_ == kMaxSites) break;
    sites_[siteCount_++] = s;
  }
}

EventSites::~EventSites() {
  while (!patches_.empty()) patches_.pop_back();
}

void EventSites::InstallOnce() {
  if (installTried_) return;
  installTried_ = true;
  const int version = HostVersionCode();
  if (version != 1001 && version != 1002) return;
  patches_.reserve(siteCount_);
  for (std::size_t i = 0; i < siteCount_; ++i) {
    auto result = SitePatch::Install(RelocateHostAddress(sites_[i].address), sites_[i].kind, sites_[i].stub);
    if (auto* patch = std::get_if<SitePatch>(&result)) {
      formerTargets_[i] = patch->FormerTarget();
      patches_.push_back(std::move(*patch));
    }
    // A site we cannot follow stays as the host has it; the event just never
    // fires from there.
  }
}

}  // namespace host
