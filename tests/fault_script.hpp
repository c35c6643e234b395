#pragma once
// The scripted session of the fault-injection tests: the real plugin loaded,
// pools, vehicles created and given models, lit drawings, a model change,
// destructions and unload, with every host step checked as it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "plugin_session.hpp"

namespace kestrune_test {

using testhost::Game;

// How the plugin came through its load.
enum class Start { Refused, Inert, Hooked };

// Every host step of the session, each with the count it must add and the
// result it must return; checked as the session goes.
class Script {
 public:
  // `load` loads the plugin into the session, false when the system refused it.
  explicit Script(PluginSession& session, std::function<bool()> load = {})
      : session_(session), game_(session.game()), load_(load ? std::move(load) : [&session] { return session.TryLoad(); }) {}

  Start Run() {
    original_ = game_.SiteBytes();
    // The C runtime's own start-up may refuse the module when its allocations
    // fail; to the host that is a plugin that is not there.
    Start start = Start::Refused;
    if (load_()) start = game_.SiteBytes() == original_ ? Start::Inert : Start::Hooked;

    Expect(game_.CreatePools(4), Game::kPoolsResult, &Game::StepCounts::poolsReady);
    game_.DefineModel(596, FullModel());
    game_.DefineModel(597, FullModel());
    materials_ = game_.MaterialWords();

    CVehicle* player = Create(0, 596);
    CVehicle* police = Create(1, 596);
    CVehicle* wreck = Create(2, 596);
    Create(2, 597);  // created again over the block left in its slot
    game_.SetHealth(wreck, 0.0f);  // drawn only to undo the drawing before it
    game_.PutPlayerIn(player);
    game_.SetClock(1000);
    game_.SetSiren(police, true);

    testhost::SetKeyDown(kestrune_test::kToggleKey, true);
    Draw(player);
    testhost::SetKeyDown(kestrune_test::kToggleKey, false);
    for (int frame = 0; frame < 4; ++frame) {
      Draw(police);
      Draw(player, frame % 2 == 1);
      game_.Advance(60);
    }

    Expect(game_.SetModel(police, 597), Game::kModelSetResult, &Game::StepCounts::modelSet);
    EXPECT_EQ(game_.lastModelArgument, 597);
    EXPECT_EQ(game_.materialWordsAtModelSet, materials_) << "undone before the host set the model";
    Draw(police);
    Draw(player);

    for (CVehicle* vehicle : {player, police, wreck}) {
      Expect(game_.DestroyVehicle(vehicle), Game::kDestroyedResult, &Game::StepCounts::destroyed);
      EXPECT_EQ(game_.materialWordsAtDestruction, materials_) << "undone before the host destroyed the vehicle";
    }
    session_.Unload();
    EXPECT_EQ(game_.SiteBytes(), original_) << "every site is the host's again";
    return start;
  }

 private:
  void Expect(int result, int expected, int Game::StepCounts::*step) {
    EXPECT_EQ(result, expected);
    EXPECT_EQ(game_.steps.*step, ++(expected_.*step)) << "the host step ran once";
  }

  CVehicle* Create(std::uint32_t slot, int model) {
    CVehicle* vehicle = game_.VehicleAt(slot);
    ++expected_.created;
    ++expected_.modelSet;
    game_.CreateVehicle(slot, model);
    EXPECT_EQ(game_.steps.created, expected_.created);
    EXPECT_EQ(game_.steps.modelSet, expected_.modelSet);
    return vehicle;
  }

  // Draws a vehicle, then the wreck, whose drawing only undoes.
  void Draw(CVehicle* vehicle, bool viaJump = false) {
    if (viaJump) {
      game_.RenderViaJump(vehicle);
      EXPECT_EQ(game_.steps.render, ++expected_.render);
    } else {
      Expect(game_.RawRender(vehicle), Game::kRenderResult, &Game::StepCounts::render);
    }
    Expect(game_.RawRender(game_.VehicleAt(2)), Game::kRenderResult, &Game::StepCounts::render);
    EXPECT_EQ(game_.MaterialWords(), materials_) << "every material has its bits back";
  }

  PluginSession& session_;
  Game& game_;
  std::function<bool()> load_;
  Game::StepCounts expected_;
  std::vector<std::uint8_t> original_;
  std::vector<std::uint32_t> materials_;
};

}  // namespace kestrune_test
