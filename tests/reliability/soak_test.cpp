// A long session with the real plugin: 500 vehicle slots, vehicles of mixed
// models created, changed and destroyed at random (fixed seed), lights switched
// by the key and by the host's siren, 100,000 drawings. Every drawing obeys the
// light rules, the heap stops growing once warmed up, and at the end nothing
// stays switched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "light_rules.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_reliability::AllocationCounts;
using kestrune_reliability::CountsNow;
using kestrune_reliability::LightRules;
using kestrune_test::PluginSession;
using testhost::Game;
using testhost::Shows;
using kestrune_reliability::Node;
using kestrune_reliability::Spec;

constexpr std::uint32_t kSlots = 500;
constexpr long kRenders = 100000;
constexpr long kCheckpointEvery = 10000;
constexpr std::uint32_t kPopulationAtCheckpoints = 250;
constexpr std::uint32_t kDrawnPerFrame = 50;
constexpr std::uint32_t kNoPlayer = kSlots;

// A fixed, portable sequence (the standard distributions differ between libraries).
class Random {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint32_t state_ = 0x4B657374;
};

struct Slot {
  bool live = false;
  int model = 0;
  bool alive = false;
  bool siren = false;
  bool mayBeOn = false;  // false from creation or model set until something could switch it on
};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<testhost::NodeSpec> all{
        Node("siren_l", {{Shows::OffTexture, Shows::Other}, {Shows::OffTexture}}), Node("siren_c"), Node("siren_r"),
        Node("strobelight_l"), Node("strobelight_r", {{Shows::Other, Shows::OffTexture}}),
        Node("body", {{Shows::OffTexture, Shows::Other}})};
    const std::pair<int, testhost::ModelSpec> models[] = {
        {600, Spec(all)},
        {601, Spec({Node("siren1_l"), Node("siren1_c"), Node("siren1_r"), Node("strobelight_l"), Node("strobelight_r")})},
        {602, Spec({Node("siren_l"), Node("siren_r"), Node("strobelight_l")})},
        {603, Spec({Node("siren_l"), Node("siren1_c")})},
        {604, Spec(all, true, false)},
        {605, Spec(all, false, true)},
        {606, Spec({})},
        {607, Spec({Node("strobelight_l"), Node("strobelight_r")})},
        {608, Spec({Node("siren_l", {{Shows::Other}}), Node("siren_c", {}), Node("strobelight_l", {{Shows::OnTexture}})})},
    };
    std::vector<int> indices;
    for (const auto& [index, spec] : models) {
      game.DefineModel(index, spec);
      indices.push_back(index);
    }
    modelIndices = indices;
    rules = std::make_unique<LightRules>(game, indices);
    ASSERT_TRUE(session.Load());
    game.CreatePools(kSlots);
    game.SetClock(1000);
    slots.assign(kSlots, Slot{});
    live.reserve(kSlots);
  }

  CVehicle* At(std::uint32_t slot) { return game.VehicleAt(slot); }

  void Create(std::uint32_t slot) {
    const int model = modelIndices[random.Below(static_cast<std::uint32_t>(modelIndices.size()))];
    game.CreateVehicle(slot, model);
    const bool siren = random.Below(4) == 0;
    game.SetSiren(At(slot), siren);
    slots[slot] = Slot{true, model, true, siren, false};
  }

  // Empty when the host destroyed the vehicle with every material at its original bits.
  std::string Destroy(std::uint32_t slot) {
    if (playerSlot == slot) playerSlot = kNoPlayer;
    game.DestroyVehicle(At(slot));
    slots[slot] = Slot{};
    return rules->CheckOriginal(game.materialWordsAtDestruction);
  }

  void CollectLive() {
    live.clear();
    for (std::uint32_t i = 0; i < kSlots; ++i) {
      if (slots[i].live) live.push_back(i);
    }
  }

  std::string Render(std::uint32_t slot) {
    Slot& s = slots[slot];
    if (s.alive && (s.siren || (keyDown && playerSlot == slot))) s.mayBeOn = true;
    game.RawRender(At(slot));
    ++renders;
    const auto verdict = rules->CheckDrawing(s.alive && s.mayBeOn);
    if (!verdict.lit.empty()) ++litDrawings;
    return verdict.fault;
  }

  // One random change to the world; a fault if a destruction found a switched material.
  std::string RandomEvent() {
    CollectLive();
    const std::uint32_t roll = random.Below(100);
    if (roll < 30 || live.empty()) {
      const std::uint32_t slot = random.Below(kSlots);
      if (slots[slot].live) return {};
      Create(slot);
      return {};
    }
    const std::uint32_t slot = live[random.Below(static_cast<std::uint32_t>(live.size()))];
    Slot& s = slots[slot];
    if (roll < 55) return Destroy(slot);
    if (roll < 65) {
      s.model = modelIndices[random.Below(static_cast<std::uint32_t>(modelIndices.size()))];
      game.SetModel(At(slot), s.model);
      s.mayBeOn = false;
    } else if (roll < 80) {
      s.siren = !s.siren;
      game.SetSiren(At(slot), s.siren);
    } else if (roll < 88) {
      s.alive = !s.alive;
      game.SetHealth(At(slot), s.alive ? 1000.0f : 0.0f);
    } else {
      if (playerSlot != kNoPlayer) game.SetDriver(At(playerSlot), nullptr);
      playerSlot = slot;
      game.PutPlayerIn(At(slot));
    }
    return {};
  }

  // Brings the number of vehicles to `count` by creating or destroying at random.
  std::string Populate(std::uint32_t count) {
    for (;;) {
      CollectLive();
      if (live.size() == count) return {};
      if (live.size() < count) {
        std::uint32_t slot = random.Below(kSlots);
        while (slots[slot].live) slot = (slot + 1) % kSlots;
        Create(slot);
      } else {
        const std::string fault = Destroy(live[random.Below(static_cast<std::uint32_t>(live.size()))]);
        if (!fault.empty()) return fault;
      }
    }
  }

  PluginSession session;
  Game& game = session.game();
  std::unique_ptr<LightRules> rules;
  std::vector<int> modelIndices;
  std::vector<Slot> slots;
  std::vector<std::uint32_t> live;
  Random random;
  std::uint32_t playerSlot = kNoPlayer;
  bool keyDown = false;
  long renders = 0;
  long litDrawings = 0;
};

TEST_F(Soak, AHundredThousandDrawingsOfFiveHundredVehicles) {
  ASSERT_EQ(Populate(kPopulationAtCheckpoints), "");
  AllocationCounts settled;
  long nextCheckpoint = kCheckpointEvery;
  for (long frame = 0; renders < kRenders; ++frame) {
    for (std::uint32_t n = random.Below(4); n > 0; --n) ASSERT_EQ(RandomEvent(), "") << "frame " << frame;
    // The key goes down now and then for a frame or two, and is held once in a while.
    keyDown = frame % 37 == 0 || frame % 37 == 1 || (frame / 500) % 7 == 3;
    testhost::SetKeyDown(kestrune_test::kToggleKey, keyDown);

    CollectLive();
    if (playerSlot != kNoPlayer) {
      ASSERT_EQ(Render(playerSlot), "") << "frame " << frame << ", the player's vehicle";
    }
    for (std::uint32_t n = 0; n < kDrawnPerFrame && !live.empty(); ++n) {
      const std::uint32_t slot = live[random.Below(static_cast<std::uint32_t>(live.size()))];
      ASSERT_EQ(Render(slot), "") << "frame " << frame << ", slot " << slot << ", model " << slots[slot].model;
    }
    game.Advance(frame % 300 == 299 ? 5000 : 16);  // now and then the game pauses a while

    if (renders >= nextCheckpoint) {
      nextCheckpoint += kCheckpointEvery;
      ASSERT_EQ(Populate(kPopulationAtCheckpoints), "");
      game.lastDrawing = testhost::Drawing{};  // the test host's record of the last drawing
      const AllocationCounts counts = CountsNow();
      if (settled.news == 0) {
        settled = counts;
      } else {
        EXPECT_EQ(counts.Live(), settled.Live()) << "objects from operator new grew after " << renders << " drawings";
        EXPECT_EQ(counts.LiveBlocks(), settled.LiveBlocks()) << "heap blocks grew after " << renders << " drawings";
      }
    }
  }
  testhost::SetKeyDown(kestrune_test::kToggleKey, false);
  EXPECT_GT(litDrawings, kRenders / 20) << "too few drawings showed lights to mean anything";

  // One drawing of a dead vehicle puts every material back.
  CollectLive();
  ASSERT_FALSE(live.empty());
  game.SetHealth(At(live.front()), 0.0f);
  game.RawRender(At(live.front()));
  EXPECT_EQ(rules->CheckOriginal(game.MaterialWords()), "");

  // So does destroying every vehicle, each found with nothing switched; lit ones are drawn first.
  for (std::uint32_t slot : live) {
    slots[slot].alive = true;
    game.SetHealth(At(slot), 1000.0f);
    game.SetSiren(At(slot), true);
  }
  for (std::uint32_t slot : live) {
    game.RawRender(At(slot));
    ASSERT_EQ(Destroy(slot), "") << "slot " << slot;
  }
  EXPECT_EQ(rules->CheckOriginal(game.MaterialWords()), "");
  std::printf("%ld drawings, %ld of them lit\n", renders, litDrawings);
}

}  // namespace
