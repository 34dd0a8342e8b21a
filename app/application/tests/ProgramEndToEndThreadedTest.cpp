// The program's parts as main wires them, with the real libraries from the build's bin folder, on
// a simulated DV deck and HDV camcorder: the deck's pictures reach the preview control, and the
// status texts show each device's format.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <QTest>

#include "EnvScope.h"
#include "ExternalDevice.h"
#include "LevelMeterWidget.h"
#include "PreviewWidget.h"
#include "ProgramSession.h"
#include "QtTestApplication.h"
#include "SimConfig.h"
#include "SimModule.h"
#include "Watchdog.h"

namespace app {
namespace {

// True when some pixel of the control is not black: a picture of the deck, not the blue back.
bool showsAPicture(PreviewWidget& preview) {
    const QImage shown = preview.grab().toImage();
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4)
            if ((shown.pixel(x, y) & 0xFFFFFF) != 0) return true;
    return false;
}

class ProgramEndToEnd : public ::testing::Test {
protected:
    // A folder per test: ctest runs the tests of this fixture at the same time.
    ProgramEndToEnd()
        : m_Dir(std::filesystem::path(::testing::TempDir()) /
                ("program-end-to-end-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
        std::ofstream(m_Dir / "deck.ini")
            << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nFrameRate=25\nFrames=50\nLoop=1\nSpeed=1\n"
               "[HDV Camcorder]\nBus=avc\nKind=hdv\nAvc=camera\nPreset=1080i60\nFrames=30\nLoop=1\nSpeed=1\n";
        m_Sim = std::make_unique<testsupport::EnvScope>("PIVREX_SIM", (m_Dir / "deck.ini").string());
        apptest::qtTestApplication();
        DialogFolders folders;
        folders.moduleDir = PROGRAM_DIR "/";
        folders.settingsDir = (m_Dir / "settings").string();
        folders.saveDir = m_Dir.string();
        session = std::make_unique<ProgramSession>(folders, 0);
        session->start();
    }
    ~ProgramEndToEnd() override { session.reset(); }

    // The UI thread handles the libraries' messages and the preview's repaints until `done` holds,
    // within a bound of the test's own.
    bool runUntil(const std::function<bool()>& done, qint64 boundMs = 60000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > boundMs) return false;
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    QString text(Field field) { return session->view().fieldText(field); }

    // The format, size and rate texts, as one line for messages.
    QString formatTexts() {
        return text(Field::Format) + " " + text(Field::Width) + "x" + text(Field::Height) + " " +
               text(Field::FrameRate);
    }

    testsupport::Watchdog m_Watchdog{std::chrono::seconds(180)};
    // The decoder's sound goes to SDL's silent output paced at real time, whatever the environment
    // names: without a sound device the program would say "audio jack" in a modal box, which
    // nobody closes here.
    testsupport::EnvScope m_SilentSound{"SDL_AUDIODRIVER", "dummy"};
    std::filesystem::path m_Dir;
    std::unique_ptr<testsupport::EnvScope> m_Sim;
    std::unique_ptr<ProgramSession> session;
};

TEST_F(ProgramEndToEnd, CaptureStartsOnTheSimulatedDeckAndItsStreamIsDetected) {
    EXPECT_TRUE(runUntil([&] { return session->dialog().streamType() == STREAM_DV; }));
    EXPECT_EQ(session->view().videoInput()->currentText(), QStringLiteral("DV Deck [iLink]"));
    EXPECT_TRUE(std::filesystem::is_directory(m_Dir / "settings"));
}

// The stream's aspect gives the decoder its picture area; the player renders the deck's pictures
// into the preview control.
TEST_F(ProgramEndToEnd, DeckPicturesReachThePreviewControl) {
    EXPECT_TRUE(runUntil([&] { return showsAPicture(*session->view().preview()); }));
}

// The deck's texts, a running time code and a level on the meter; then the camcorder, chosen from
// the Video Input list with the keyboard, shows its own texts.
TEST_F(ProgramEndToEnd, StatusTextsFollowTheChosenDevice) {
    const QString deck = QStringLiteral("DV 576/50i 720x576 25.00");
    EXPECT_TRUE(runUntil([&] { return formatTexts() == deck; })) << formatTexts().toStdString();
    QString firstTimecode;
    EXPECT_TRUE(runUntil([&] {
        if (firstTimecode.isEmpty()) firstTimecode = text(Field::TimeCode);
        return !firstTimecode.isEmpty() && text(Field::TimeCode) != firstTimecode;
    })) << "the time code does not run";
    EXPECT_TRUE(runUntil([&] {
        const LevelMeterPicture meter = session->view().levelMeter()->shownPicture();
        return meter.bar[METER_LEFT] > 0 && meter.bar[METER_RIGHT] > 0;
    })) << "the level meter shows no level";

    QTest::keyClick(session->view().videoInput(), Qt::Key_Down);
    const QString camcorder = QStringLiteral("HDV 1080/60i 1440x1080 29.97");
    EXPECT_TRUE(runUntil([&] { return formatTexts() == camcorder; })) << formatTexts().toStdString();
    EXPECT_EQ(session->view().videoInput()->currentText(), QStringLiteral("HDV Camcorder [iLink]"));
}

// The camcorder's pictures are rendered: a screenshot has its size. (The preview keeps showing the
// deck's last picture until a new one comes, so the control itself cannot tell.) The preview starts
// from a whole pre-roll, which the simulated camcorder's low bit rate takes some 40 s to fill, and
// which begins mid-GOP.
TEST_F(ProgramEndToEnd, CamcorderPicturesReachThePreviewControl) {
    ASSERT_TRUE(runUntil([&] { return session->dialog().streamType() == STREAM_DV; }));
    QTest::keyClick(session->view().videoInput(), Qt::Key_Down);
    ASSERT_TRUE(runUntil([&] { return session->dialog().streamType() == STREAM_MPEG2TS; }));
    ASSERT_TRUE(runUntil([&] { return session->dialog().decoderRunning(); }, 90000));
    session->dialog().OnScreenShot();
    const auto screenshot = std::filesystem::path(m_Dir) / "Material.m2t_0000.bmp";
    QImage picture;
    EXPECT_TRUE(runUntil([&] { return picture.load(QString::fromStdString(screenshot.string())); }));
    EXPECT_EQ(picture.size(), QSize(1440, 1080));
}

// A deck whose tape runs out (plugged in for this test: the simulator file is read once per
// process): the window says so as it can (the preview black, the level meter empty, no format,
// size or rate of a stream that is gone, Record disabled), and the picture, the texts and Record
// come back when the deck plays again.
TEST_F(ProgramEndToEnd, EndOfTapeShowsNoStreamAndPlayingAgainBringsThePictureBack) {
    namespace sim = plat::devices::sim;
    namespace devices = plat::devices;
    ASSERT_TRUE(runUntil([&] { return session->dialog().streamType() == STREAM_DV; }));
    std::string error;
    const auto addDevice =
        devices::findSimEntry<devices::SimAddDeviceFunction>(devices::SIM_ADD_DEVICE_ENTRY, &error);
    const auto removeDevice =
        devices::findSimEntry<devices::SimRemoveDeviceFunction>(devices::SIM_REMOVE_DEVICE_ENTRY, &error);
    const auto putMode =
        devices::findSimEntry<devices::SimPutModeFunction>(devices::SIM_PUT_MODE_ENTRY, &error);
    ASSERT_TRUE(addDevice && removeDevice && putMode) << error;
    sim::SimDeviceConfig config;
    config.name = "Short Tape Deck";
    config.bus = sim::SimBus::Avc;
    config.avc = sim::SimAvcRole::Deck;
    config.frameRate = 25;
    config.width = 720;
    config.height = 576;
    config.frames = 250;  // ten seconds: a change of input discards the first five
    std::u16string deck;
    ASSERT_TRUE(addDevice(&config, &deck, &error)) << error;
    // Unplugged after the program ends, so that the next test finds the devices of the file.
    struct Unplug {
        std::unique_ptr<ProgramSession>& program;
        devices::SimRemoveDeviceFunction remove;
        const std::u16string& deck;
        ~Unplug() {
            program.reset();
            remove(deck.c_str());
        }
    } unplug{session, removeDevice, deck};
    const QString shortTape = QStringLiteral("Short Tape Deck [iLink]");
    ASSERT_TRUE(runUntil([&] { return session->view().videoInput()->findText(shortTape) >= 0; }));
    QTest::keyClick(session->view().videoInput(), Qt::Key_End);
    ASSERT_EQ(session->view().videoInput()->currentText(), shortTape);

    // From the start of the tape.
    auto playFromTheStart = [&] {
        ASSERT_EQ(putMode(deck.c_str(), plat::devices::ED_MODE_REW), S_OK);
        ASSERT_EQ(putMode(deck.c_str(), plat::devices::ED_MODE_PLAY), S_OK);
    };
    ASSERT_NO_FATAL_FAILURE(playFromTheStart());
    ASSERT_TRUE(runUntil([&] { return session->view().levelMeter()->shownPicture().bar[METER_LEFT] > 0; }));
    ASSERT_TRUE(runUntil([&] { return showsAPicture(*session->view().preview()); }));
    // Then no stream: no texts of it, a black preview, an empty meter.
    EXPECT_TRUE(runUntil([&] { return formatTexts() == QStringLiteral(" x "); }, 20000))
        << formatTexts().toStdString();
    EXPECT_TRUE(runUntil([&] { return !showsAPicture(*session->view().preview()); }, 10000))
        << "the preview is not black";
    EXPECT_TRUE(
        runUntil([&] { return session->view().levelMeter()->shownPicture() == LevelMeterPicture{}; }, 10000))
        << "the level meter still shows a level";
    // And so it stays while the deck is stopped: the last pictures before the stop announce no
    // stream again.
    const auto* record = session->view().findChild<QAbstractButton*>(QStringLiteral("1003"));
    ASSERT_TRUE(record);
    runUntil([] { return false; }, 1000);
    EXPECT_EQ(formatTexts(), QStringLiteral(" x ")) << formatTexts().toStdString();
    EXPECT_FALSE(record->isEnabled());

    ASSERT_NO_FATAL_FAILURE(playFromTheStart());
    EXPECT_TRUE(runUntil([&] { return showsAPicture(*session->view().preview()); }, 30000))
        << "no picture again";
    EXPECT_TRUE(runUntil([&] { return formatTexts() == QStringLiteral("DV 576/50i 720x576 25.00"); }))
        << formatTexts().toStdString();
    EXPECT_TRUE(runUntil([&] { return record->isEnabled(); })) << "Record stays disabled";
}

}  // namespace
}  // namespace app
