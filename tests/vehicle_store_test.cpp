// The per-vehicle store, driven by the test host's real pool and vehicle events.
#include <gtest/gtest.h>

#include <memory>

#include "game.hpp"
#include "vehicles/extended_data.hpp"

namespace {

using testhost::Game;

struct Block {
  static inline int live = 0;
  int value = 0;
  Block() { ++live; }
  ~Block() { --live; }
};

// Stores live as long as the process, as the plugin's own does in its module.
Game& TheGame() {
  static Game game;
  return game;
}
plugin::VehicleExtendedData<Block>& FirstStore() {
  static plugin::VehicleExtendedData<Block> store;
  return store;
}
plugin::VehicleExtendedData<Block>& SecondStore() {
  static plugin::VehicleExtendedData<Block> store;
  return store;
}

class VehicleStore : public ::testing::Test {
 protected:
  void SetUp() override {
    game = &TheGame();
    FirstStore();
    game->DefineModel(400, testhost::ModelSpec{});
  }
  Game* game = nullptr;
};

TEST_F(VehicleStore, NothingExistsBeforeThePoolsAndUnknownAddressesHaveNoBlock) {
  // A store that has seen no pools yet, whatever ran before, has no slots:
  // every vehicle is unknown, even one the host has made.
  plugin::VehicleExtendedData<Block> fresh;
  game->CreatePools(4);
  plugin::VehicleExtendedData<Block> unsized;
  CVehicle* made = game->CreateVehicle(0, 400);
  EXPECT_EQ(unsized.Lookup(made), nullptr);
  EXPECT_NE(fresh.Lookup(made), nullptr);
  game->DestroyVehicle(made);

  CVehicle* inside = reinterpret_cast<CVehicle*>(reinterpret_cast<char*>(game->VehicleAt(1)) + 4);
  CVehicle* beyond = game->VehicleAt(4);
  CVehicle* before = reinterpret_cast<CVehicle*>(reinterpret_cast<char*>(game->VehicleAt(0)) - 2584);
  for (CVehicle* stranger : {inside, beyond, before}) {
    fresh.CreateBlock(stranger);
    EXPECT_EQ(fresh.Lookup(stranger), nullptr);
    fresh.DeleteBlock(stranger);
  }
  EXPECT_EQ(Block::live, 0);
}

TEST_F(VehicleStore, NeighbouringVehiclesHaveTheirOwnBlocks) {
  game->CreatePools(4);
  CVehicle* first = game->CreateVehicle(0, 400);
  CVehicle* second = game->CreateVehicle(1, 400);
  Block* a = FirstStore().Lookup(first);
  Block* b = FirstStore().Lookup(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(FirstStore().Lookup(game->VehicleAt(2)), nullptr) << "an empty slot has no block";
  game->DestroyVehicle(first);
  game->DestroyVehicle(second);
}

TEST_F(VehicleStore, BlocksFollowTheVehiclesLife) {
  game->CreatePools(4);
  const int liveBefore = Block::live;
  CVehicle* vehicle = game->CreateVehicle(2, 400);
  FirstStore().Lookup(vehicle)->value = 7;

  // Created again in a slot that still holds a block: a fresh block, nothing inherited, nothing leaked.
  game->CreateVehicle(2, 400);
  EXPECT_EQ(FirstStore().Lookup(vehicle)->value, 0);
  EXPECT_EQ(Block::live, liveBefore + static_cast<int>(plugin::Extenders().extenders.size()))
      << "one block per store";

  game->DestroyVehicle(vehicle);
  EXPECT_EQ(FirstStore().Lookup(vehicle), nullptr);
  EXPECT_EQ(Block::live, liveBefore);
  game->DestroyVehicle(vehicle);  // destroyed twice: nothing more happens
  EXPECT_EQ(FirstStore().Lookup(vehicle), nullptr);
  EXPECT_EQ(Block::live, liveBefore);
}

TEST_F(VehicleStore, PoolsReadyAgainGivesAFreshEmptyArrayOfTheNewSize) {
  game->CreatePools(4);
  CVehicle* vehicle = game->CreateVehicle(3, 400);
  ASSERT_NE(FirstStore().Lookup(vehicle), nullptr);

  game->CreatePools(16);
  EXPECT_EQ(Block::live, 0) << "the old array's blocks are freed";
  for (std::uint32_t slot = 0; slot < 16; ++slot) EXPECT_EQ(FirstStore().Lookup(game->VehicleAt(slot)), nullptr);
  CVehicle* late = game->CreateVehicle(15, 400);
  EXPECT_NE(FirstStore().Lookup(late), nullptr);
  game->DestroyVehicle(late);
}

TEST_F(VehicleStore, ASecondStoreSharesTheSubscriptionsAndIsServedSecond) {
  const auto subscribedBefore = plugin::Extenders().extenders.size();
  SecondStore();
  ASSERT_EQ(plugin::Extenders().extenders.size(), subscribedBefore + 1);
  EXPECT_EQ(plugin::Extenders().extenders.front(), &FirstStore());
  EXPECT_EQ(plugin::Extenders().extenders.back(), &SecondStore());

  game->CreatePools(4);
  const int creations = game->steps.created;
  CVehicle* vehicle = game->CreateVehicle(0, 400);
  EXPECT_EQ(game->steps.created, creations + 1) << "the host step still runs once";
  EXPECT_NE(FirstStore().Lookup(vehicle), nullptr);
  EXPECT_NE(SecondStore().Lookup(vehicle), nullptr);
  EXPECT_NE(FirstStore().Lookup(vehicle), SecondStore().Lookup(vehicle));
  game->DestroyVehicle(vehicle);
  EXPECT_EQ(SecondStore().Lookup(vehicle), nullptr);
}

}  // namespace
