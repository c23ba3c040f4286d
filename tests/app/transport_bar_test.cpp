/*
 * Drives a TransportBar and a MediaPlayer joined as in the window, with playback time moved by
 * hand through a virtual clock. A click on the bar emits an intent signal, the player acts on it
 * and emits stateChanged, and the bar then enables the buttons that fit the new state. The tests
 * read the enabled buttons back as a string of bits and check the player's state and position
 * after the clicks. No real time has to pass, so the positions can be compared exactly.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "Recordings.h"
#include "TransportBar.h"
#include "VirtualClockOutput.h"

namespace {

using State = MediaPlayer::State;

// Enabled() builds its bits in this order and the first test expects the bar's children in it too,
// so a reordering here changes the meaning of each bit string below.
constexpr const char* kButtons[] = {"btPlay", "btPause", "btStop",   "btNext", "btPrev",
                                    "btStep", "btBack",  "btRecord", "btEject"};

class TransportBarTest : public ::testing::Test {
 protected:
  TransportBarTest() {
    auto output = std::make_unique<VirtualClockOutput>();
    // The raw pointer is taken before the move, because the player owns the output from then on;
    // it stays usable while the player lives.
    clock = output.get();
    player = std::make_unique<MediaPlayer>(std::move(output));
    // Wired as the window wires it: intents to the player, its state back.
    QObject::connect(&bar, &TransportBar::play, player.get(), &MediaPlayer::play);
    QObject::connect(&bar, &TransportBar::pause, player.get(), &MediaPlayer::pause);
    QObject::connect(&bar, &TransportBar::stop, player.get(), &MediaPlayer::stop);
    QObject::connect(&bar, &TransportBar::next, player.get(), &MediaPlayer::next);
    QObject::connect(&bar, &TransportBar::previous, player.get(), &MediaPlayer::previous);
    QObject::connect(&bar, &TransportBar::step, player.get(), &MediaPlayer::step);
    QObject::connect(&bar, &TransportBar::back, player.get(), &MediaPlayer::back);
    QObject::connect(player.get(), &MediaPlayer::stateChanged, &bar,
                     [this] { bar.setState(player->state()); });
    bar.resize(253, 30);
    bar.show();
  }

  QToolButton* Button(const char* name) {
    return bar.findChild<QToolButton*>(QString::fromLatin1(name));
  }

  // Which of the nine buttons are enabled, as a string of 0 and 1 in their order.
  std::string Enabled() {
    std::string bits;
    for (const char* name : kButtons) bits += Button(name)->isEnabled() ? '1' : '0';
    return bits;
  }

  void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

  VirtualClockOutput* clock = nullptr;
  std::unique_ptr<MediaPlayer> player;
  // Declared after the player, so it is destroyed first and its connections are gone before the
  // player is.
  TransportBar bar;
};

TEST_F(TransportBarTest, NineButtonsInOrderAllDisabledWithNothingOpen) {
  const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(buttons[i]->objectName(), QString::fromLatin1(kButtons[i]));
    EXPECT_FALSE(buttons[i]->icon().isNull()) << kButtons[i];
  }
  EXPECT_EQ(Enabled(), "000000000");
  // A bar that was never given a state must start disabled as well.
  TransportBar detached;
  EXPECT_EQ(detached.findChild<QToolButton*>("btPlay")->isEnabled(), false);
}

TEST_F(TransportBarTest, ButtonsFollowTheStateAndActOnThePlayer) {
  player->setFileName(QString::fromStdString(Recording("pattern-8k-mono.wav")));
  player->open();
  EXPECT_EQ(Enabled(), "100111100");  // stopped: play and the moves
  Click("btPlay");
  EXPECT_EQ(player->state(), State::Playing);
  EXPECT_EQ(Enabled(), "011111100");
  clock->advance(1000);
  Click("btPause");
  EXPECT_EQ(player->state(), State::Paused);
  EXPECT_EQ(Enabled(), "111111100");
  Click("btPause");
  EXPECT_EQ(player->state(), State::Playing);
  Click("btStop");
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 1000);
  Click("btStep");
  // One step is 300 ms: 1000 to 1300, and btBack returns to 1000. btNext goes to the end at 3000.
  EXPECT_EQ(player->position(), 1300);
  Click("btBack");
  EXPECT_EQ(player->position(), 1000);
  Click("btNext");
  EXPECT_EQ(player->position(), 3000);
  Click("btPrev");
  EXPECT_EQ(player->position(), 0);
  // Disabled buttons do nothing.
  Click("btRecord");
  Click("btEject");
  EXPECT_EQ(player->state(), State::Stopped);
  player->close();
  EXPECT_EQ(Enabled(), "000000000");
}

TEST_F(TransportBarTest, EachStateEnablesTheButtonsThatCanAct) {
  const std::pair<State, const char*> cases[] = {{State::NotOpen, "000000000"},
                                                 {State::Stopped, "100111100"},
                                                 {State::Playing, "011111100"},
                                                 {State::Paused, "111111100"}};
  for (const auto& [state, enabled] : cases) {
    bar.setState(state);
    EXPECT_EQ(Enabled(), enabled) << int(state);
  }
}

}  // namespace
