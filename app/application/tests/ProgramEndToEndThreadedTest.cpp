// The program's parts as main wires them, with the real libraries from the build's bin folder, on
// a simulated DV deck: the deck's pictures reach the preview control.
#include <gtest/gtest.h>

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

#include "EnvScope.h"
#include "PreviewWidget.h"
#include "ProgramSession.h"
#include "QtTestApplication.h"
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
    ProgramEndToEnd() : m_Dir(std::filesystem::path(::testing::TempDir()) / "program-end-to-end") {
        std::filesystem::remove_all(m_Dir);
        std::filesystem::create_directories(m_Dir);
        std::ofstream(m_Dir / "deck.ini")
            << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nFrameRate=25\nFrames=50\nLoop=1\nSpeed=1\n";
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
    bool runUntil(const std::function<bool()>& done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 60000) return false;
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }

    testsupport::Watchdog m_Watchdog{std::chrono::seconds(120)};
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

}  // namespace
}  // namespace app
