// The per-vehicle store, driven by the test host's real pool and vehicle events.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game.hpp"
#include "host/events.hpp"
#include "vehicles/extended_data.hpp"

namespace {

using testhost::Game;

struct Block {
  static inline int live = 0;
  int value = 0;
  Block() { ++live; }
  ~Block() { --live; }
};

// One game for the process: the events that the stores subscribe to patch its
// image once and stay for the life of the process, as in the plugin's module.
Game& TheGame() {
  static Game game;
  return game;
}

// Each case has stores of its own: made with the case, out of the shared list
// and their blocks freed when it ends, so no case sees another's.
class VehicleStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Block::live, 0) << "a block of an earlier case is left";
    game.DefineModel(400, testhost::ModelSpec{});
  }

  Game& game = TheGame();  // first: the store's subscription patches this game's sites
  plugin::VehicleExtendedData<Block> store;
};

TEST_F(VehicleStore, NothingExistsBeforeThePoolsAndUnknownAddressesHaveNoBlock) {
  // A store that has seen no pools yet, whatever ran before, has no slots:
  // every vehicle is unknown, even one the host has made.
  game.CreatePools(4);
  plugin::VehicleExtendedData<Block> unsized;
  CVehicle* made = game.CreateVehicle(0, 400);
  EXPECT_EQ(unsized.Lookup(made), nullptr);
  EXPECT_NE(store.Lookup(made), nullptr);
  game.DestroyVehicle(made);

  CVehicle* inside = reinterpret_cast<CVehicle*>(reinterpret_cast<char*>(game.VehicleAt(1)) + 4);
  CVehicle* beyond = game.VehicleAt(4);
  CVehicle* before = reinterpret_cast<CVehicle*>(reinterpret_cast<char*>(game.VehicleAt(0)) - 2584);
  for (CVehicle* stranger : {inside, beyond, before}) {
    store.CreateBlock(stranger);
    EXPECT_EQ(store.Lookup(stranger), nullptr);
    store.DeleteBlock(stranger);
  }
  EXPECT_EQ(Block::live, 0);
}

TEST_F(VehicleStore, NeighbouringVehiclesHaveTheirOwnBlocks) {
  game.CreatePools(4);
  CVehicle* first = game.CreateVehicle(0, 400);
  CVehicle* second = game.CreateVehicle(1, 400);
  Block* a = store.Lookup(first);
  Block* b = store.Lookup(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(store.Lookup(game.VehicleAt(2)), nullptr) << "an empty slot has no block";
  game.DestroyVehicle(first);
  game.DestroyVehicle(second);
}

TEST_F(VehicleStore, BlocksFollowTheVehiclesLife) {
  game.CreatePools(4);
  const int liveBefore = Block::live;
  CVehicle* vehicle = game.CreateVehicle(2, 400);
  store.Lookup(vehicle)->value = 7;

  // Created again in a slot that still holds a block: a fresh block, nothing inherited, nothing leaked.
  game.CreateVehicle(2, 400);
  EXPECT_EQ(store.Lookup(vehicle)->value, 0);
  EXPECT_EQ(Block::live, liveBefore + static_cast<int>(plugin::Extenders().extenders.size()))
      << "one block per store";

  game.DestroyVehicle(vehicle);
  EXPECT_EQ(store.Lookup(vehicle), nullptr);
  EXPECT_EQ(Block::live, liveBefore);
  game.DestroyVehicle(vehicle);  // destroyed twice: nothing more happens
  EXPECT_EQ(store.Lookup(vehicle), nullptr);
  EXPECT_EQ(Block::live, liveBefore);
}

TEST_F(VehicleStore, PoolsReadyAgainGivesAFreshEmptyArrayOfTheNewSize) {
  game.CreatePools(4);
  CVehicle* vehicle = game.CreateVehicle(3, 400);
  ASSERT_NE(store.Lookup(vehicle), nullptr);

  game.CreatePools(16);
  EXPECT_EQ(Block::live, 0) << "the old array's blocks are freed";
  for (std::uint32_t slot = 0; slot < 16; ++slot) EXPECT_EQ(store.Lookup(game.VehicleAt(slot)), nullptr);
  CVehicle* late = game.CreateVehicle(15, 400);
  EXPECT_NE(store.Lookup(late), nullptr);
  game.DestroyVehicle(late);
}

TEST_F(VehicleStore, ASecondStoreSharesTheSubscriptionsAndIsServedSecond) {
  const auto subscribedBefore = plugin::Extenders().extenders.size();
  const auto sitesBefore = game.SiteBytes();
  {
    plugin::VehicleExtendedData<Block> second;
    ASSERT_EQ(plugin::Extenders().extenders.size(), subscribedBefore + 1);
    EXPECT_EQ(plugin::Extenders().extenders.front(), &store);
    EXPECT_EQ(plugin::Extenders().extenders.back(), &second);
    EXPECT_EQ(game.SiteBytes(), sitesBefore) << "no site is patched again";

    game.CreatePools(4);
    const int creations = game.steps.created;
    CVehicle* vehicle = game.CreateVehicle(0, 400);
    EXPECT_EQ(game.steps.created, creations + 1) << "the host step still runs once";
    EXPECT_NE(store.Lookup(vehicle), nullptr);
    EXPECT_NE(second.Lookup(vehicle), nullptr);
    EXPECT_NE(store.Lookup(vehicle), second.Lookup(vehicle));
    game.DestroyVehicle(vehicle);
    EXPECT_EQ(second.Lookup(vehicle), nullptr);
    game.CreateVehicle(1, 400);  // a block the second store frees as it goes
  }
  EXPECT_EQ(plugin::Extenders().extenders.size(), subscribedBefore) << "a store that is gone leaves the list";
  EXPECT_EQ(Block::live, 1) << "the first store's block alone";
  CVehicle* later = game.CreateVehicle(2, 400);
  EXPECT_NE(store.Lookup(later), nullptr) << "the remaining store is still served";
  EXPECT_EQ(Block::live, 2);
}

}  // namespace

namespace {

// The last store to go takes the shared handlers off the events, which
// outlive it; a store made later puts them back.
TEST(VehicleStores, TheLastStoreTakesTheSharedHandlersOffItsEvents) {
  Game& game = TheGame();
  const auto handlers = [] {
    return std::vector<std::size_t>{host::OnPoolsReady().HandlerCount(), host::OnVehicleCreated().HandlerCount(),
                                    host::OnVehicleDestroyed().HandlerCount()};
  };
  const std::vector<std::size_t> none{0, 0, 0};
  EXPECT_EQ(handlers(), none);
  {
    auto first = std::make_unique<plugin::VehicleExtendedData<Block>>();
    auto second = std::make_unique<plugin::VehicleExtendedData<Block>>();
    EXPECT_EQ(handlers(), (std::vector<std::size_t>{1, 1, 1}));
    first.reset();
    EXPECT_EQ(handlers(), (std::vector<std::size_t>{1, 1, 1})) << "one store is left";
    game.CreatePools(4);
    CVehicle* vehicle = game.CreateVehicle(0, 400);
    EXPECT_NE(second->Lookup(vehicle), nullptr);
    game.DestroyVehicle(vehicle);
  }
  EXPECT_EQ(handlers(), none);
  EXPECT_EQ(Block::live, 0);
}

}  // namespace
