// The event kit and the code patcher, in this process, on the test host's real sites.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "game.hpp"
#include "host/event_stubs.hpp"
#include "host/events.hpp"
#include "host/site_patch.hpp"
#include "host/thunk.hpp"

#pragma GCC diagnostic ignored "-Wattributes"  // __thiscall on free functions, as the host uses it

namespace {

using host::EventSite;
using host::SiteKind;
using testhost::Game;

std::vector<std::string> trace;
std::optional<host::Event<CVehicle*>> renderEvent;
std::optional<host::Event<CVehicle*, int>> modelSetEvent;

host::Event<CVehicle*>& RenderEvent() { return *renderEvent; }
host::Event<CVehicle*, int>& ModelSetEvent() { return *modelSetEvent; }

using RenderCallSite = host::VehicleSite<&RenderEvent, host::site::kVehicleRenderCall, SiteKind::Call>;
using RenderJumpSite = host::VehicleSite<&RenderEvent, host::site::kVehicleRenderJump, SiteKind::Jump>;

void MakeRenderEvent() {
  const EventSite sites[] = {RenderCallSite::Describe(), RenderJumpSite::Describe()};
  renderEvent.emplace(sites);
}

void MakeModelSetEvent() {
  const EventSite sites[] = {host::ModelSetSite<&ModelSetEvent, host::site::kVehicleModelSet, SiteKind::Call>::Describe()};
  modelSetEvent.emplace(sites);
}

CVehicle* seenVehicle = nullptr;
void BeforeA(CVehicle* v) { trace.push_back("A"); seenVehicle = v; }
void BeforeB(CVehicle*) { trace.push_back("B"); }
void AfterC(CVehicle*) { trace.push_back("C"); }

class HostEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    trace.clear();
    game.CreatePools(4);
    game.DefineModel(400, testhost::ModelSpec{});
    vehicle = game.CreateVehicle(1, 400);
    original = game.SiteBytes();
  }
  void TearDown() override {
    renderEvent.reset();
    modelSetEvent.reset();
  }
  Game game;
  CVehicle* vehicle = nullptr;
  std::vector<std::uint8_t> original;
};

TEST_F(HostEvents, BeforeListThenHostStepOnceThenAfterList) {
  MakeRenderEvent();
  renderEvent->After(&AfterC);
  renderEvent->Before(&BeforeA);
  renderEvent->Before(&BeforeB);

  trace.clear();
  const int before = game.steps.render;
  EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
  EXPECT_EQ(game.steps.render, before + 1);
  // The step runs between the lists: B was the last before-handler, C the first after.
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(seenVehicle, vehicle);
  EXPECT_EQ(game.lastDrawing.vehicle, vehicle);
}

TEST_F(HostEvents, JumpSiteReturnsToTheCallerOfTheJumpingFunction) {
  MakeRenderEvent();
  renderEvent->Before(&BeforeA);
  renderEvent->After(&AfterC);

  trace.clear();
  game.lastDrawing = {};
  game.RenderViaJump(vehicle);  // returning here at all shows the stack was right
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(game.lastDrawing.vehicle, vehicle);
}

TEST_F(HostEvents, StackArgumentAndResultPassThroughUnchanged) {
  MakeModelSetEvent();
  std::vector<int> models;
  modelSetEvent->Before([&](CVehicle* v, int model) {
    EXPECT_EQ(v, vehicle);
    models.push_back(model);
  });
  modelSetEvent->After([&](CVehicle*, int model) { models.push_back(-model); });

  for (int model : {400, 0, 65535, -7}) {
    EXPECT_EQ(game.SetModel(vehicle, model), Game::kModelSetResult);
    EXPECT_EQ(game.lastModelArgument, model);
  }
  EXPECT_EQ(models, (std::vector<int>{400, -400, 0, 0, 65535, -65535, -7, 7}));
}

TEST_F(HostEvents, PlainFunctionIsSubscribedOnceOtherCallablesEachTime) {
  MakeRenderEvent();
  renderEvent->Before(&BeforeA);
  renderEvent->Before(&BeforeA);
  renderEvent->After(&BeforeA);  // the other list is a different list
  int calls = 0;
  auto count = [&](CVehicle*) { ++calls; };
  renderEvent->Before(count);
  renderEvent->Before(count);

  trace.clear();
  game.RawRender(vehicle);
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(calls, 2);
}

TEST_F(HostEvents, SitesArePatchedAtTheFirstSubscriptionAndRestoredByteForByte) {
  MakeRenderEvent();
  EXPECT_EQ(game.SiteBytes(), original) << "creating an event patches nothing";
  renderEvent->Before(&BeforeA);
  EXPECT_NE(game.SiteBytes(), original);
  const std::uint8_t* call = reinterpret_cast<const std::uint8_t*>(host::site::kVehicleRenderCall);
  const std::uint8_t* jump = reinterpret_cast<const std::uint8_t*>(host::site::kVehicleRenderJump);
  EXPECT_EQ(call[0], 0xE8);
  EXPECT_EQ(jump[0], 0xE9);
  renderEvent.reset();
  EXPECT_EQ(game.SiteBytes(), original);
  trace.clear();
  game.RawRender(vehicle);
  EXPECT_TRUE(trace.empty());
}

void PlainP(CVehicle*) { trace.push_back("P"); }

TEST_F(HostEvents, AHandlerSubscribingWhileItsEventIsRaisedRunsTheNewOnesInListOrder) {
  // Handlers run by index, so one added to the list that is running runs in
  // this raise, after those already there; one added to the before-list from
  // an after-handler runs from the next raise on.
  struct Case {
    const char* what;
    bool fromAfter, toAfter;
    std::vector<std::string> firstRaise, laterRaises;
  };
  using Trace = std::vector<std::string>;
  const Case cases[] = {
      {"before-handler to the before-list", false, false, Trace{"A", "S", "P", "Q", "C"},
       Trace{"A", "S", "P", "Q", "C"}},
      {"before-handler to the after-list", false, true, Trace{"A", "S", "C", "P", "Q"}, Trace{"A", "S", "C", "P", "Q"}},
      {"after-handler to the after-list", true, true, Trace{"A", "C", "S", "P", "Q"}, Trace{"A", "C", "S", "P", "Q"}},
      {"after-handler to the before-list", true, false, Trace{"A", "C", "S"}, Trace{"A", "P", "Q", "C", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeRenderEvent();
    renderEvent->Before(&BeforeA);
    renderEvent->After(&AfterC);
    // The subscriber keeps state of its own, small enough to be held in the
    // list's own storage, and changes it after subscribing: whatever the list
    // does to make room must not move the running handler away under its feet.
    auto subscriber = [toAfter = c.toAfter, subscribed = false](CVehicle*) mutable {
      if (!subscribed) {
        auto add = [&](auto handler) { toAfter ? renderEvent->After(handler) : renderEvent->Before(handler); };
        add(&PlainP);
        add(std::function<void(CVehicle*)>([](CVehicle*) { trace.push_back("Q"); }));
        add(&PlainP);  // already there: not added again
        subscribed = true;
      }
      trace.push_back("S");
    };
    if (c.fromAfter) {
      renderEvent->After(subscriber);
    } else {
      renderEvent->Before(subscriber);
    }

    for (int raise = 0; raise < 3; ++raise) {
      SCOPED_TRACE(raise);
      trace.clear();
      const int steps = game.steps.render;
      EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
      EXPECT_EQ(game.steps.render, steps + 1);
      EXPECT_EQ(trace, raise == 0 ? c.firstRaise : c.laterRaises);
    }
    renderEvent.reset();
  }
}

// Another module had redirected the render call before us.
int otherModuleCalls = 0;
__attribute__((thiscall, force_align_arg_pointer)) int OtherModuleHook(CVehicle* vehicle) {
  ++otherModuleCalls;
  trace.push_back("other");
  using Step = int(__attribute__((thiscall)) *)(CVehicle*);
  return reinterpret_cast<Step>(Game::Current().HostStepOf(host::site::kVehicleRenderCall))(vehicle) + 1;
}

std::vector<std::uint8_t> RelativeCall(std::uintptr_t site, const void* target) {
  const auto rel = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target) - (site + 5));
  std::vector<std::uint8_t> bytes{0xE8, 0, 0, 0, 0, 0xC3};
  std::memcpy(&bytes[1], &rel, 4);
  return bytes;
}

TEST_F(HostEvents, ACallAnotherModulePlacedStillReachesThatModule) {
  game.WriteSite(host::site::kVehicleRenderCall,
                 RelativeCall(host::site::kVehicleRenderCall, host::CodeAddress(&OtherModuleHook)));
  const auto chained = game.SiteBytes();
  MakeRenderEvent();
  renderEvent->Before(&BeforeA);
  renderEvent->After(&AfterC);

  trace.clear();
  EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult + 1) << "the other module's result comes back";
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "other", "C"}));
  renderEvent.reset();
  EXPECT_EQ(game.SiteBytes(), chained);
}

TEST_F(HostEvents, IndirectCallThroughAPointerIsFollowedAndRestoredWhole) {
  // call [cell] ; ret  — a six-byte form
  const std::uintptr_t cell = 0x6C4600;
  const auto step = static_cast<std::uint32_t>(game.HostStepOf(host::site::kVehicleRenderCall));
  std::memcpy(reinterpret_cast<void*>(cell), &step, 4);
  std::vector<std::uint8_t> indirect{0xFF, 0x15, 0, 0, 0, 0, 0xC3};
  const auto cellWord = static_cast<std::uint32_t>(cell);
  std::memcpy(&indirect[2], &cellWord, 4);
  game.WriteSite(host::site::kVehicleRenderCall, indirect);
  const auto before = game.SiteBytes();

  MakeRenderEvent();
  renderEvent->Before(&BeforeA);
  const auto* site = reinterpret_cast<const std::uint8_t*>(host::site::kVehicleRenderCall);
  EXPECT_EQ(site[0], 0xE8);
  EXPECT_EQ(site[5], 0x90) << "the sixth byte becomes a no-op";
  EXPECT_EQ(site[6], 0xC3);
  trace.clear();
  EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
  EXPECT_EQ(trace, (std::vector<std::string>{"A"}));
  renderEvent.reset();
  EXPECT_EQ(game.SiteBytes(), before);
}

TEST_F(HostEvents, ASiteWeCannotFollowIsLeftAloneAndTheOtherSiteStillWorks) {
  // mov eax, 0x77 ; ret — not a call at all
  const std::vector<std::uint8_t> foreign{0xB8, 0x77, 0, 0, 0, 0xC3};
  game.WriteSite(host::site::kVehicleRenderCall, foreign);
  const auto before = game.SiteBytes();
  MakeRenderEvent();
  renderEvent->Before(&BeforeA);

  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(host::site::kVehicleRenderCall), foreign.data(), 6), 0);
  trace.clear();
  EXPECT_EQ(game.RawRender(vehicle), 0x77);
  EXPECT_TRUE(trace.empty());
  game.RenderViaJump(vehicle);
  EXPECT_EQ(trace, (std::vector<std::string>{"A"}));
  renderEvent.reset();
  EXPECT_EQ(game.SiteBytes(), before);
}

TEST_F(HostEvents, AThrowingHandlerIsSkippedAndTheEventGoesOn) {
  struct Case {
    const char* what;
    bool throwBefore, throwCallable, throwAfter;
  };
  const Case cases[] = {{"first before-handler", true, false, false},
                        {"a callable in the before-list", false, true, false},
                        {"the after-handler", false, false, true},
                        {"all of them", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeRenderEvent();
    renderEvent->Before([&](CVehicle*) {
      trace.push_back("A");
      if (c.throwBefore) throw std::bad_alloc();
    });
    renderEvent->Before([&](CVehicle*) {
      trace.push_back("B");
      if (c.throwCallable) throw std::runtime_error("handler failed");
    });
    renderEvent->After([&](CVehicle*) {
      trace.push_back("C");
      if (c.throwAfter) throw 7;
    });
    renderEvent->After(&AfterC);

    trace.clear();
    const int steps = game.steps.render;
    EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
    EXPECT_EQ(game.steps.render, steps + 1);
    game.RenderViaJump(vehicle);
    EXPECT_EQ(game.steps.render, steps + 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"A", "B", "C", "C", "A", "B", "C", "C"}));
    renderEvent.reset();
  }
}

// Cases that change this process's thunk page for good run in a fresh process
// of this program (gtest's death-test machinery, though nothing dies there): a
// thunk left to another module keeps its page for the life of the process, and
// no slot of a page is handed out twice, so the cases after them would find
// the slots used up.
class HostEventsDeathTest : public HostEvents {
 protected:
  // Runs `checks` in that process; their failures are reported here.
  template <typename Checks>
  void InOwnProcess(Checks checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a copy of this one
    EXPECT_EXIT(
        {
          ::testing::TestPartResultArray failures;
          {
            ::testing::ScopedFakeTestPartResultReporter collect(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            checks();
          }
          for (int i = 0; i < failures.size(); ++i) {
            const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
            std::fprintf(stderr, "%s:%d: %s\n", failure.file_name(), failure.line_number(), failure.message());
          }
          std::exit(failures.size() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
};

// Another module that redirects a site after us: it calls whatever the site led to before it.
std::uintptr_t chainedFormer = 0;
__attribute__((thiscall, force_align_arg_pointer)) int ChainingHook(CVehicle* vehicle) {
  trace.push_back("other");
  using Step = int(__attribute__((thiscall)) *)(CVehicle*);
  return reinterpret_cast<Step>(chainedFormer)(vehicle);
}

TEST_F(HostEventsDeathTest, ASiteRedirectedOverUsIsLeftToThatModuleAndStillEndsAtTheHostStep) {
  InOwnProcess([this] {
    MakeRenderEvent();
    renderEvent->Before(&BeforeA);
    const std::uintptr_t site = host::site::kVehicleRenderCall;
    const auto ours = host::DecodeSite(reinterpret_cast<const std::uint8_t*>(site), site, SiteKind::Call,
                                       [](std::uintptr_t) { return std::optional<std::uint32_t>(); });
    ASSERT_TRUE(std::holds_alternative<host::DecodedSite>(ours));
    chainedFormer = std::get<host::DecodedSite>(ours).formerTarget;
    game.WriteSite(site, RelativeCall(site, host::CodeAddress(&ChainingHook)));
    const auto theirs = game.SiteBytes();

    trace.clear();
    EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
    EXPECT_EQ(trace, (std::vector<std::string>{"other", "A"}));

    renderEvent.reset();
    // Sites in the order of Game::Sites(), six bytes each: the call site is the fifth, the jump site the sixth.
    const auto after = game.SiteBytes();
    EXPECT_TRUE(std::equal(after.begin() + 24, after.begin() + 30, theirs.begin() + 24))
        << "the other module's bytes stay";
    EXPECT_TRUE(std::equal(after.begin() + 30, after.end(), original.begin() + 30))
        << "the jump site, still ours, is the host's again";
    for (int round = 0; round < 3; ++round) {
      trace.clear();
      const int steps = game.steps.render;
      EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
      EXPECT_EQ(game.steps.render, steps + 1);
      EXPECT_EQ(trace, (std::vector<std::string>{"other"})) << "our handlers are gone from the chain";
    }
    game.WriteSite(site, std::vector<std::uint8_t>(original.begin() + 24, original.begin() + 30));
  });
}

TEST_F(HostEvents, AnIndirectSiteWhosePointerCannotBeReadIsLeftAlone) {
  // call [0x1000] ; ret — the pointer lies in memory no process maps.
  const std::vector<std::uint8_t> unreadable{0xFF, 0x15, 0x00, 0x10, 0x00, 0x00, 0xC3};
  const std::uintptr_t site = host::site::kVehicleRenderCall;
  game.WriteSite(site, unreadable);
  auto result = host::SitePatch::Install(site, SiteKind::Call, host::CodeAddress(&RenderCallSite::Stub));
  ASSERT_TRUE(std::holds_alternative<host::PatchError>(result));
  const auto& error = std::get<host::PatchError>(result);
  EXPECT_EQ(error.fault, host::PatchFault::UnreadablePointer);
  EXPECT_EQ(error.site, site);
  EXPECT_TRUE(std::equal(error.found.begin(), error.found.end(), unreadable.begin()));
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(site), unreadable.data(), unreadable.size()), 0);
}

// --- Running out of thunk slots ---

// The thunks there are room for, made until one cannot be had.
std::vector<host::Thunk> TakeEveryThunk() {
  std::vector<host::Thunk> taken;
  for (host::Thunk thunk = host::MakeThunk(0x401000); thunk.code != 0; thunk = host::MakeThunk(0x401000)) {
    taken.push_back(thunk);
  }
  return taken;
}

void ReleaseAll(std::vector<host::Thunk>& thunks) {
  for (const host::Thunk& thunk : thunks) host::ReleaseThunk(thunk);
  thunks.clear();
}

std::vector<host::PatchError> UnpatchedSites() {
  std::vector<host::PatchError> found;
  host::ForEachUnpatchedSite(
      [](const host::PatchError& error, void* context) {
        static_cast<std::vector<host::PatchError>*>(context)->push_back(error);
      },
      &found);
  return found;
}

TEST_F(HostEventsDeathTest, WithEverySlotUsedSitesStayTheHostsAndTheFaultIsAValue) {
  InOwnProcess([this] {
    std::vector<host::Thunk> taken = TakeEveryThunk();
    const std::size_t slots = taken.size();
    ASSERT_GT(slots, 1u);

    // The patcher says so as a value and leaves the site as the host has it.
    const std::uintptr_t site = host::site::kVehicleRenderCall;
    auto result = host::SitePatch::Install(site, SiteKind::Call, host::CodeAddress(&RenderCallSite::Stub));
    ASSERT_TRUE(std::holds_alternative<host::PatchError>(result));
    const auto& error = std::get<host::PatchError>(result);
    EXPECT_EQ(error.fault, host::PatchFault::NoThunk);
    EXPECT_EQ(error.site, site);
    EXPECT_TRUE(std::equal(error.found.begin(), error.found.end(), original.begin() + 24));
    EXPECT_EQ(game.SiteBytes(), original);

    // An event subscribed now leads nowhere new: the host's step runs alone.
    MakeModelSetEvent();
    int seen = 0;
    modelSetEvent->Before([&](CVehicle*, int) { ++seen; });
    EXPECT_EQ(game.SiteBytes(), original);
    EXPECT_EQ(game.SetModel(vehicle, 400), Game::kModelSetResult);
    EXPECT_EQ(game.lastModelArgument, 400);
    EXPECT_EQ(seen, 0);
    const auto unpatched = UnpatchedSites();
    ASSERT_EQ(unpatched.size(), 1u);
    EXPECT_EQ(unpatched[0].fault, host::PatchFault::NoThunk);
    EXPECT_EQ(unpatched[0].site, host::site::kVehicleModelSet);
    modelSetEvent.reset();

    // One slot left: the first site of an event gets it, the second stays the host's.
    ReleaseAll(taken);
    for (std::size_t i = 0; i + 1 < slots; ++i) taken.push_back(host::MakeThunk(0x401000));
    ASSERT_NE(taken.back().code, 0u);
    MakeRenderEvent();
    renderEvent->Before(&BeforeA);
    const auto patched = game.SiteBytes();
    EXPECT_FALSE(std::equal(patched.begin() + 24, patched.begin() + 30, original.begin() + 24))
        << "the call site is ours";
    EXPECT_TRUE(std::equal(patched.begin() + 30, patched.end(), original.begin() + 30))
        << "the jump site is the host's";
    ASSERT_EQ(UnpatchedSites().size(), 1u);
    EXPECT_EQ(UnpatchedSites()[0].site, host::site::kVehicleRenderJump);
    trace.clear();
    EXPECT_EQ(game.RawRender(vehicle), Game::kRenderResult);
    EXPECT_EQ(trace, (std::vector<std::string>{"A"}));
    trace.clear();
    game.lastDrawing = {};
    game.RenderViaJump(vehicle);
    EXPECT_EQ(game.lastDrawing.vehicle, vehicle) << "the host's step still draws";
    EXPECT_TRUE(trace.empty());
    renderEvent.reset();
    EXPECT_EQ(game.SiteBytes(), original);

    // Slots given back are there again once the page is empty.
    ReleaseAll(taken);
    MakeRenderEvent();
    renderEvent->Before(&BeforeA);
    EXPECT_TRUE(UnpatchedSites().empty());
    trace.clear();
    game.RenderViaJump(vehicle);
    EXPECT_EQ(trace, (std::vector<std::string>{"A"}));
    renderEvent.reset();
    EXPECT_EQ(game.SiteBytes(), original);
  });
}

TEST(SiteDecoding, FormsAndKinds) {
  auto readWord = [](std::uintptr_t address) -> std::optional<std::uint32_t> {
    if (address == 0xBAD000) return std::nullopt;  // not readable
    if (address == 0x7000) return 0u;              // readable, but no target
    return static_cast<std::uint32_t>(address + 0x1000);
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    SiteKind kind;
    std::optional<host::PatchFault> fault;
    std::uint32_t target;
    std::size_t length;
  };
  const std::uintptr_t site = 0x500000;
  const auto unknown = host::PatchFault::UnknownInstruction;
  const auto unreadable = host::PatchFault::UnreadablePointer;
  const Case cases[] = {
      {{0xE8, 0x10, 0, 0, 0, 0}, SiteKind::Call, {}, 0x500015, 5},
      {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF, 0}, SiteKind::Call, {}, 0x500000, 5},  // backwards
      {{0xE9, 0x10, 0, 0, 0, 0}, SiteKind::Jump, {}, 0x500015, 5},
      {{0xFF, 0x15, 0x00, 0x20, 0, 0}, SiteKind::Call, {}, 0x3000, 6},
      {{0xFF, 0x25, 0x00, 0x20, 0, 0}, SiteKind::Jump, {}, 0x3000, 6},
      // Through a pointer we cannot read, or one holding 0: never a former target of 0.
      {{0xFF, 0x15, 0x00, 0xD0, 0xBA, 0}, SiteKind::Call, unreadable, 0, 0},
      {{0xFF, 0x25, 0x00, 0xD0, 0xBA, 0}, SiteKind::Jump, unreadable, 0, 0},
      {{0xFF, 0x15, 0x00, 0x70, 0, 0}, SiteKind::Call, unreadable, 0, 0},
      // A call where a jump belongs, or the reverse, would change where the host goes next.
      {{0xE9, 0x10, 0, 0, 0, 0}, SiteKind::Call, unknown, 0, 0},
      {{0xE8, 0x10, 0, 0, 0, 0}, SiteKind::Jump, unknown, 0, 0},
      {{0xFF, 0x25, 0, 0, 0, 0}, SiteKind::Call, unknown, 0, 0},
      {{0xFF, 0xD0, 0, 0, 0, 0}, SiteKind::Call, unknown, 0, 0},  // call eax
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, SiteKind::Call, unknown, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " "
                                      << int(c.bytes[3]));
    const auto decoded = host::DecodeSite(c.bytes.data(), site, c.kind, readWord);
    if (c.fault) {
      ASSERT_TRUE(std::holds_alternative<host::PatchFault>(decoded));
      EXPECT_EQ(std::get<host::PatchFault>(decoded), *c.fault);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<host::DecodedSite>(decoded));
    EXPECT_EQ(std::get<host::DecodedSite>(decoded).formerTarget, c.target);
    EXPECT_EQ(std::get<host::DecodedSite>(decoded).length, c.length);
  }
}

}  // namespace
