// Start-up end to end: the real plugin loaded from a folder with its
// "Kestrune.ini" (or none), from a different current folder, observed through
// host memory and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/events.hpp"
#include "plugin_session.hpp"

namespace {

using kestrune_test::FileExists;
using kestrune_test::FullModel;
using kestrune_test::ModelWith;
using kestrune_test::PluginSession;
using kestrune_test::ReadFile;
using kestrune_test::TempFolder;
using kestrune_test::WriteFile;
using testhost::Game;

// Runs the plugin with a current folder of its own, apart from the plugin's folder.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the change below, as it is the folder that TearDown goes back to.
    previous = testhost::CurrentFolder();
    ASSERT_TRUE(testhost::ChangeFolder(current.Path()));
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time `current` goes.
  void TearDown() override { testhost::ChangeFolder(previous); }

  // The log belongs to the current folder, while the settings file lies in the session's own
  // folder. Keeping the two apart shows which of them the plugin uses for what.
  std::string LogPath() const { return current.File("Kestrune.log"); }
  static std::string Line(const std::string& text) { return text + testhost::TextLineEnd(); }

  struct Observed {
    bool keyLights = false;    // the toggle key V (0x56) lit the player's vehicle
    bool sirenLights = false;  // the host's siren lit another vehicle
  };
  // Loads the plugin with `ini`, lets the player press V and another vehicle run its siren.
  Observed Observe(const std::optional<std::string>& ini) {
    // The session lives only inside this call, so the plugin is gone when a caller looks at the
    // log afterwards.
    PluginSession session(ini);
    Game& game = session.game();
    // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return, which does
    // not compile where a value is returned.
    EXPECT_TRUE(session.Load());
    game.CreatePools(4);
    game.DefineModel(596, FullModel());
    CVehicle* player = game.CreateVehicle(0, 596);
    CVehicle* other = game.CreateVehicle(1, 596);
    game.PutPlayerIn(player);
    game.SetClock(1000);
    Observed observed;
    // The key is tried while no siren runs, and the siren afterwards on a vehicle that the player
    // is not in, so each flag has a single cause.
    observed.keyLights = !session.PressKeyAndRender(player).LitNodes().empty();
    game.SetSiren(other, true);
    observed.sirenLights = !game.Render(other).LitNodes().empty();
    return observed;
  }

  TempFolder current;
  std::string previous;
};

TEST_F(Startup, WithoutSettingsNothingEverLightsAndNoLogIsWritten) {
  // nullopt stands for no Kestrune.ini at all, unlike an empty or partial file.
  const Observed observed = Observe(std::nullopt);
  EXPECT_FALSE(observed.keyLights);
  EXPECT_FALSE(observed.sirenLights);
  EXPECT_FALSE(FileExists(LogPath()));
}

// ASCII text as an editor saves it in UTF-16, with the byte-order mark.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The braces build a string of exactly two bytes; with parentheses the first argument would be
  // taken as a length. For ASCII the high byte is zero, so 'A' (0x41) becomes 00 41 with the high
  // byte first and 41 00 with the low byte first.
  for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// `keyLights` and `sirenLights` are compared with what Observe returns, and `log` with whether a
// log file exists afterwards.
struct SettingsCase {
  const char* what;
  std::string ini;
  bool keyLights;
  bool sirenLights;
  bool log;
};

TEST_F(Startup, SettingsAreReadInTheirManySpellings) {
  const std::string bom = "\xEF\xBB\xBF";
  // The key pressed is V, 0x56 or 86, in each case, so a file that names 0x57 must leave the key
  // dark while the siren still lights. 0x80000056 ends in the same byte as V: if it were cut down
  // to its low bits instead of refused, the key would work. "First value wins" holds across a
  // repeated section too: EmergencyLights=0 outlasts both later 1s.
  const SettingsCase cases[] = {
      {"hex key code", "[Settings]\nEmergencyLights=1\n[Commands]\nEnableEmergencyLights=0x56\n", true, true, false},
      {"decimal key code and log", "[Commands]\nEnableEmergencyLights=86\n[Settings]\nEmergencyLights=true\nLog=1\n",
       true, true, true},
      {"byte-order mark and CR LF", bom + "[Settings]\r\nEmergencyLights = 1\r\nLog = yes\r\n[Commands]\r\n"
                                        "EnableEmergencyLights = 0X56\r\n", true, true, true},
      {"comments and spaced brackets",
       "; lights\n[ Settings ] ; main\nEmergencyLights = 1 // on\nLog = 0 ; off\n[ Commands ]\n"
       "EnableEmergencyLights = 0x56 ; V\n", true, true, false},
      {"names are case-sensitive", "[settings]\nEmergencyLights=1\n[Settings]\nemergencylights=1\nLOG=1\n"
                                   "[Commands]\nEnableEmergencyLights=0x56\n", false, false, false},
      {"first value wins", "[Settings]\nEmergencyLights=0\nEmergencyLights=1\n[Commands]\n"
                           "EnableEmergencyLights=0x56\n[Settings]\nEmergencyLights=1\nLog=false\nLog=1\n",
       false, false, false},
      {"key code set but lights not enabled", "[Commands]\nEnableEmergencyLights=0x56\n", false, false, false},
      {"another key", "[Settings]\nEmergencyLights=1\n[Commands]\nEnableEmergencyLights=0x57\n", false, true, false},
      {"a key code that is no number leaves no key, the rest works",
       "[Commands]\nEnableEmergencyLights=V\n[Settings]\nEmergencyLights=1\nLog=1\n", false, true, true},
      {"a key code out of range leaves no key, the rest works",
       "[Commands]\nEnableEmergencyLights=0x80000056\n[Settings]\nEmergencyLights=1\nLog=1\n", false, true, true},
      {"an empty key code leaves no key", "[Commands]\nEnableEmergencyLights=\n[Settings]\nEmergencyLights=1\n",
       false, true, false},
      {"a 0x1A byte on a line of its own is an ordinary byte",
       "[Commands]\nEnableEmergencyLights=0x56\n[Settings]\n\x1A\nEmergencyLights=1\nLog=1\n", true, true, true},
      {"a 0x1A byte in a comment before a section",
       "; saved by an old editor\x1A\r\n[Settings]\r\nEmergencyLights=1\r\n[Commands]\r\nEnableEmergencyLights=0x56\r\n",
       true, true, false},
      {"CR alone ends lines", "[Settings]\rEmergencyLights=1\rLog=1\r[Commands]\rEnableEmergencyLights=0x56", true, true,
       true},
      {"UTF-16, low byte first",
       Utf16("[Settings]\r\nEmergencyLights=1\r\nLog=1\r\n[Commands]\r\nEnableEmergencyLights=0x56\r\n", false), true,
       true, true},
      {"UTF-16, high byte first",
       Utf16("[Settings]\r\nEmergencyLights=1\r\n[Commands]\r\nEnableEmergencyLights=0x56\r\n", true), true, true,
       false},
      {"UTF-16 with CR alone", Utf16("[Settings]\rEmergencyLights=1\r[Commands]\rEnableEmergencyLights=0x57\r", true),
       false, true, false},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A log left by the case before would otherwise count for this one, since the plugin does not
    // touch an old file while its log is off.
    std::filesystem::remove(LogPath());
    const Observed observed = Observe(c.ini);
    EXPECT_EQ(observed.keyLights, c.keyLights);
    EXPECT_EQ(observed.sirenLights, c.sirenLights);
    EXPECT_EQ(FileExists(LogPath()), c.log);
  }
}

TEST_F(Startup, ASettingsFilePastOneMegabyteIsReadUpToItAndTheLogSaysSo) {
  constexpr std::size_t kMegabyte = 1024 * 1024;
  const std::string head = "[Settings]\r\nEmergencyLights=1\r\nLog=1\r\n[Commands]\r\n";
  // Has no line end, so it is the last thing in the file and the limit can fall inside it.
  const std::string key = "EnableEmergencyLights=0x56";
  // `head`, a comment that fills the file to `size` bytes less the key's line, then that line.
  const auto sized = [&](std::size_t size) {
    // The 3 stands for the semicolon and the CR LF after the filler. `head` is 50 bytes and `key`
    // 26, so 1048576 bytes need 1048497 times 'x': 50 + 1 + 1048497 + 2 + 26 gives the size again.
    return head + ";" + std::string(size - head.size() - 3 - key.size(), 'x') + "\r\n" + key;
  };
  const std::string capped = Line("Kestrune.ini is larger than 1 MB: only its first 1 MB was read");
  struct Case {
    const char* what;
    std::string ini;
    bool keyLights;
    std::string afterVersion;
  };
  // One byte past the limit leaves "EnableEmergencyLights=0x5" as the end of what is read. That
  // would be a valid but different key, so the cut line is dropped whole. In the 50 MB file the
  // key's line is not reached at all.
  const Case cases[] = {
      {"exactly 1 MB: read whole", sized(kMegabyte), true, ""},
      {"one byte more: the line that the limit cuts is left out, not read as key 0x5", sized(kMegabyte + 1), false,
       capped},
      {"50 MB: the key lies far past the first 1 MB", sized(50 * kMegabyte), false, capped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(LogPath());
    const Observed observed = Observe(c.ini);
    EXPECT_EQ(observed.keyLights, c.keyLights);
    // Holds in all three cases because [Settings] stands at the start of the file, well within the
    // part that is read.
    EXPECT_TRUE(observed.sirenLights);
    const std::string modelLine = Line("Model=596, Emergency lights off texture stored, Emergency lights on texture stored");
    // The warning about the size comes after the version line and before the first model line, as
    // the settings are read before any vehicle exists. A missing log fails here as well, because
    // an empty optional equals no string.
    EXPECT_EQ(ReadFile(LogPath()), Line("Version: 1.0") + c.afterVersion + modelLine + modelLine) << "two vehicles";
  }
}

TEST_F(Startup, TheLogStartsFreshWithItsVersionLineInTheCurrentFolder) {
  WriteFile(LogPath(), "an old log\nwith two lines\n");
  {
    PluginSession session(std::string("[Settings]\nLog=1\n"));
    ASSERT_TRUE(session.Load());
    // Read while the plugin is still loaded, so the line has to reach the file at once; a log kept
    // in a buffer until unloading would look empty here. The old two lines must be gone by now.
    EXPECT_EQ(ReadFile(LogPath()), Line("Version: 1.0")) << "in the file before the plugin unloads";
    EXPECT_FALSE(FileExists(session.folder().File("Kestrune.log"))) << "not beside the plugin";
  }
  // Unloading adds nothing to the log and does not repeat its first line.
  EXPECT_EQ(ReadFile(LogPath()), Line("Version: 1.0"));
}

TEST_F(Startup, WithLogOffAnOldLogIsLeftAsItWas) {
  WriteFile(LogPath(), "an old log\n");
  // The result is of no interest; the call makes the plugin load, light vehicles and unload, each
  // a chance to touch the old log.
  Observe(std::string("[Settings]\nEmergencyLights=1\nLog=0\n[Commands]\nEnableEmergencyLights=0x56\n"));
  EXPECT_EQ(ReadFile(LogPath()), "an old log\n");
}

TEST_F(Startup, ALogThatCannotBeOpenedDoesNotStopTheLights) {
  std::filesystem::create_directory(LogPath());  // a folder where the log would go
  const Observed observed =
      Observe(std::string("[Settings]\nEmergencyLights=1\nLog=1\n[Commands]\nEnableEmergencyLights=0x56\n"));
  EXPECT_TRUE(observed.keyLights);
  EXPECT_TRUE(observed.sirenLights);
}

TEST_F(Startup, TheLogNamesEverySiteLeftUnpatched) {
  // Sites another build (or module) laid out in forms we do not follow.
  const std::vector<std::uint8_t> movAndReturn{0xB8, 0x77, 0x00, 0x00, 0x00, 0xC3};
  const std::vector<std::uint8_t> callThroughUnreadablePointer{0xFF, 0x15, 0x00, 0x10, 0x00, 0x00};
  // Both values of Log run through the same checks on the sites, so leaving a site alone must not
  // depend on whether it can be reported.
  for (const char* ini : {"[Settings]\nLog=1\n", "[Settings]\nLog=0\n"}) {
    SCOPED_TRACE(ini);
    std::filesystem::remove(LogPath());
    PluginSession session{std::string(ini)};
    // Both sites are changed before Load, since the plugin looks at them and patches them while it
    // loads.
    session.game().WriteSite(host::site::kVehicleRenderCall, movAndReturn);
    session.game().WriteSite(host::site::kVehicleDestroyed, callThroughUnreadablePointer);
    // Taken after the two writes, so "untouched" below means equal to the odd bytes just put there
    // and not to the host's usual ones.
    const auto before = session.game().SiteBytes();
    ASSERT_TRUE(session.Load());
    const auto after = session.game().SiteBytes();
    // SiteBytes gives the sites one after the other: the destroyed site starts at byte 12, the
    // render call at 24 and the render jump at 30. The last check matters as much as the first
    // two: two sites that cannot be followed do not keep the plugin from patching another.
    EXPECT_TRUE(std::equal(after.begin() + 12, after.begin() + 18, before.begin() + 12)) << "destroyed: untouched";
    EXPECT_TRUE(std::equal(after.begin() + 24, after.begin() + 30, before.begin() + 24)) << "render call: untouched";
    EXPECT_FALSE(std::equal(after.begin() + 30, after.end(), before.begin() + 30)) << "render jump: patched";
    if (std::string(ini).find("Log=1") != std::string::npos) {
      // The lines follow the order of the sites, destroyed before render call, though the test
      // wrote them the other way round. Each names the six bytes found, in memory order.
      EXPECT_EQ(ReadFile(LogPath()), Line("Version: 1.0") +
                                         Line("Hook site 0x006E2D35 left unpatched, found FF 15 00 10 00 00") +
                                         Line("Hook site 0x006C4523 left unpatched, found B8 77 00 00 00 C3"));
    } else {
      EXPECT_FALSE(FileExists(LogPath()));
    }
  }
}

// --- Light texture capture, seen in the log and in the drawings ---

class Capture : public Startup {
 protected:
  void SetUp() override {
    // Comes first because it changes the current folder; loaded before that, the plugin would put
    // its log into the folder the tests were started from.
    Startup::SetUp();
    // The session is optional so that it can be built here: a plain member would be constructed
    // with the fixture, before SetUp. The settings name no toggle key, which leaves the siren as
    // the only way to light a vehicle in these tests.
    session.emplace(std::string("[Settings]\nEmergencyLights=1\nLog=1\n"));
    ASSERT_TRUE(session->Load());
    game().CreatePools(4);
    game().SetClock(1000);
  }
  void TearDown() override {
    // Unloads the plugin while its current folder is still in place; Startup::TearDown then leaves
    // that folder.
    session.reset();
    Startup::TearDown();
  }
  Game& game() { return session->game(); }
  std::string Log() { return ReadFile(LogPath()).value_or("<no log>"); }
  static std::string ModelLine(const std::string& model) {
    return Line("Model=" + model + ", Emergency lights off texture stored, Emergency lights on texture stored");
  }
  // Lights as the host's siren shows them.
  bool Lights(CVehicle* vehicle) {
    game().SetSiren(vehicle, true);
    const bool lit = !game().Render(vehicle).LitNodes().empty();
    // Switches the siren off again and draws once more, so that the plugin sees the change and the
    // next check starts from a dark vehicle. The result was taken before this.
    game().SetSiren(vehicle, false);
    game().Render(vehicle);
    return lit;
  }

  std::optional<PluginSession> session;
};

TEST_F(Capture, ModelsWithBothTexturesAreLoggedOncePerModelSet) {
  struct Case {
    int model;
    bool off, on;
    bool captured;
  };
  // Only a model with both textures counts: 597 lacks the "on" texture, 598 the "off" one and 599
  // both. 40000 and 65535 lie above 32767, so an id held in a signed 16-bit number would turn
  // negative and fail here.
  const Case cases[] = {{596, true, true, true},     {597, true, false, false}, {598, false, true, false},
                        {599, false, false, false},  {40000, true, true, true}, {65535, true, true, true}};
  std::string expected = Line("Version: 1.0");
  std::uint32_t slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    game().DefineModel(c.model, ModelWith({"siren_l", "siren_c", "siren_r"}, c.off, c.on));
    // The pool has 4 slots for six cases, so the last two use slots 0 and 1 again; this works
    // because each vehicle is destroyed at the end of its round.
    CVehicle* vehicle = game().CreateVehicle(slot++ % 4, c.model);
    if (c.captured) expected += ModelLine(std::to_string(c.model));
    // Compared before the vehicle is drawn even once: the textures are captured when the model is
    // set, not at the first drawing. `expected` grows from case to case, as one log serves them
    // all.
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(Lights(vehicle), c.captured);
    game().DestroyVehicle(vehicle);
  }
}

TEST_F(Capture, SettingTheModelAgainSwitchesTheLightsOffAndCapturesAgain) {
  game().DefineModel(596, FullModel());
  CVehicle* vehicle = game().CreateVehicle(0, 596);
  game().SetSiren(vehicle, true);
  ASSERT_FALSE(game().Render(vehicle).LitNodes().empty());
  game().SetSiren(vehicle, false);
  game().PutPlayerIn(vehicle);
  game().Advance(1000);
  testhost::SetKeyDown(kestrune_test::kToggleKey, true);
  game().Render(vehicle);  // no key configured here: still off after the siren
  testhost::SetKeyDown(kestrune_test::kToggleKey, false);

  game().SetSiren(vehicle, true);
  game().Render(vehicle);
  // Setting the model must forget that the siren had forced the lights on. The siren goes off
  // before the next drawing, so anything still lit there would be left over from before.
  game().SetModel(vehicle, 596);  // same model again, while forced on
  game().SetSiren(vehicle, false);
  EXPECT_TRUE(game().Render(vehicle).LitNodes().empty());
  // Two model lines, one from creating the vehicle and one from setting the same model again; the
  // drawings and siren changes in between add none.
  EXPECT_EQ(Log(), Line("Version: 1.0") + ModelLine("596") + ModelLine("596"));
  EXPECT_TRUE(Lights(vehicle)) << "the textures are there again";
}

TEST_F(Capture, ADictionaryIndexOutsideThePoolMeansNoDictionary) {
  for (std::int16_t index : {std::int16_t(-1), std::int16_t(-32768), std::int16_t(64), std::int16_t(32767)}) {
    SCOPED_TRACE(index);
    // Gives each index a model of its own, for example 999 for -1 and 1064 for 64. The sum is an
    // int, so 32767 leads to 33767 without overflow.
    const int model = 1000 + index;
    game().DefineModel(model, FullModel());
    // The model is complete with both textures, and only its index is spoilt, so the index alone
    // can be why the lights stay off. It is set before the vehicle is created, as that is when the
    // textures are looked for.
    game().SetModelDictionaryIndex(model, index);
    CVehicle* vehicle = game().CreateVehicle(0, model);
    EXPECT_FALSE(Lights(vehicle));
    game().DestroyVehicle(vehicle);
  }
  CVehicle* unknown = game().CreateVehicle(1, 12345);  // no model info at all
  EXPECT_FALSE(Lights(unknown));
  // A model without a usable dictionary is passed over in silence: the log has neither a model
  // line nor a complaint.
  EXPECT_EQ(Log(), Line("Version: 1.0"));
}

}  // namespace
