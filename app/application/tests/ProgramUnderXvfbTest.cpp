// The real program on a virtual X screen, used as a person uses it: the simulated DV deck and HDV
// camcorder, the real libraries, mouse clicks at the controls' places (computed from the dialog's
// layout, relative to the client area) and what the window shows. The texts are checked by the
// in-process test; this one checks clicks, files and pictures.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "ChildProcess.h"
#include "DialogLayout.h"
#include "FfmpegTsRecording.h"
#include "ReadOnlyFolder.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbScreen.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::XvfbScreen;

const std::string kTitle = "Video Capture for Tavrin";
const std::string kClassName = "tavrincapture";  // of its windows
constexpr int kDvFrameBytes = 144000;            // 625/50
constexpr int kTapeFrames = 100;
constexpr int kRecordedFrames = 50;  // at least: two seconds
// The recording's free-space guard: recordings stop below 5 x 2^32 bytes free.
constexpr uint64_t kFreeSpaceLimit = uint64_t(5) << 32;

// Controls as laid out (dialog units).
const QRect kPreviewArea = dialogUnits(13, 36, 274, 180);
const QRect kRecord = dialogUnits(303, 195, 27, 30);
const QRect kStop = dialogUnits(332, 195, 26, 30);
const QRect kScreenshot = dialogUnits(373, 195, 26, 30);
const QRect kVideoInput = dialogUnits(303, 38, 97, 12);
const QRect kRecordingLamp = dialogUnits(303, 8, 97, 13);
const QRect kLength = dialogUnits(331, 233, 69, 12);
const QRect kTimeCode = dialogUnits(223, 233, 62, 14);
const QRect kLevelMeter = QRect(dialogUnits(17, 232, 153, 18).topLeft(), QSize(264, 28));

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls until `done` holds or the bound passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The part of the preview area that shows a picture: the bounding box of its pixels that are
// neither black (the preview control before a picture) nor the dialog's background around it.
QRect shownPicture(const QImage& window) {
    const QRgb background = window.pixel(2, 2);
    QRect box;
    for (int y = kPreviewArea.top(); y <= kPreviewArea.bottom() && y < window.height(); ++y)
        for (int x = kPreviewArea.left(); x <= kPreviewArea.right() && x < window.width(); ++x) {
            const QRgb p = window.pixel(x, y);
            if (qGray(p) > 24 && p != background) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Pixels of a text drawn light on a field's dark ground, its frame left out.
int textPixels(const QImage& window, const QRect& field) {
    int lit = 0;
    for (int y = field.top() + 3; y < field.bottom() - 2; ++y)
        for (int x = field.left() + 3; x < field.right() - 2; ++x) lit += qGray(window.pixel(x, y)) > 128;
    return lit;
}

// How far what a value field shows is from `text` drawn as the program draws it there (white,
// centred, in the dialog's font at its size, on black): the mean difference of grey per pixel of
// the field inside its frame.
double fieldTextDifference(const QImage& window, const QRect& field, const QString& text) {
    static int argc = 1;
    static char name[] = "app_program_xvfb_tests";
    static char* argv[] = {name, nullptr};
    // Fonts need an application object; this process has none of its own.
    static QGuiApplication* application =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)application;
    QImage drawn(field.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(drawn.rect().adjusted(1, 1, -1, -1), Qt::AlignCenter, text);
    painter.end();
    double sum = 0;
    int count = 0;
    for (int y = 2; y < field.height() - 2; ++y)
        for (int x = 2; x < field.width() - 2; ++x, ++count)
            sum +=
                std::abs(qGray(drawn.pixel(x, y)) - qGray(window.pixel(field.left() + x, field.top() + y)));
    return count ? sum / count : 0;
}

// Red pixels: the recording lamp lit, or a clip mark.
bool hasRed(const QImage& window, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = window.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) return true;
        }
    return false;
}

// The meter's bars are drawn white over a dark background.
int litMeterPixels(const QImage& window) {
    int lit = 0;
    for (int y = kLevelMeter.top(); y <= kLevelMeter.bottom(); ++y)
        for (int x = kLevelMeter.left(); x <= kLevelMeter.right(); ++x)
            if (qGray(window.pixel(x, y)) > 240) ++lit;
    return lit;
}

// Mean absolute difference per colour channel between a picture and what the window shows in `at`,
// the picture scaled to that size.
double meanDifference(const QImage& picture, const QImage& window, const QRect& at) {
    const QImage scaled = picture.convertToFormat(QImage::Format_RGB32)
                              .scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) {
            const QRgb a = scaled.pixel(x, y);
            const QRgb b = window.pixel(at.left() + x, at.top() + y);
            sum +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * at.width() * at.height());
}

// The first frame of `recording` found among the frames of `source`, which the deck plays in a
// loop; -1 when it is none of them.
int firstSourceFrame(const std::vector<uint8_t>& recording, const std::vector<uint8_t>& source) {
    const size_t frames = source.size() / kDvFrameBytes;
    for (size_t f = 0; f < frames; ++f)
        if (std::equal(recording.begin(), recording.begin() + kDvFrameBytes,
                       source.begin() + f * kDvFrameBytes))
            return static_cast<int>(f);
    return -1;
}

class ProgramUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (apptest::findOnPath("Xvfb").empty())
            GTEST_SKIP()
                << "Xvfb is not installed (scripts/setup installs it): the program is not run on a screen";
        ASSERT_EQ(XvfbScreen::missingTool(), "") << "scripts/setup installs xdotool and x11-apps (xwd)";
        testsupport::ReadOnlyFolder::release(m_Home / "Videos");
        fs::remove_all(m_Dir);
        fs::create_directories(m_Home / "Videos");
        fs::create_directories(m_Runtime);
        fs::permissions(m_Runtime, fs::perms::owner_all);
        fs::create_directories(ARTIFACTS_DIR);

        struct statvfs disk {};
        ASSERT_EQ(statvfs(m_Videos.c_str(), &disk), 0);
        ASSERT_GT(uint64_t(disk.f_bavail) * disk.f_frsize, kFreeSpaceLimit)
            << "recordings stop when less than 20 GiB are free in " << m_Videos;

        const auto made =
            testsupport::runProcess({PROGRAM_DIR "/streamgen", "dv", "--out", (m_Dir / "deck.dv").string(),
                                     "--system", "625", "--frames", std::to_string(kTapeFrames)},
                                    60s);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::ofstream(m_Dir / "devices.ini")
            << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nSource=deck.dv\nFrameRate=25\nLoop=1\nSpeed=1\n"
               "[HDV Camcorder]\nBus=avc\nKind=hdv\nAvc=camera\nPreset=1080i60\nFrames=60\nLoop=1\nSpeed=1\n";

        m_Screen = std::make_unique<XvfbScreen>((m_Dir / "xvfb.log").string());
        ASSERT_FALSE(m_Screen->display().empty()) << "Xvfb did not start; see " << m_Dir / "xvfb.log";
    }

    void TearDown() override {
        m_Program.reset();
        m_Screen.reset();
    }

    // Starts the program in the language of `lang` and waits for its window and the deck's picture.
    void startProgram(const std::string& lang) {
        ASSERT_NO_FATAL_FAILURE(openProgram(lang));
        ASSERT_TRUE(waitFor([&] { return shownPicture(picture()).width() > kPreviewArea.width() / 2; }, 30s))
            << "no preview picture";
    }

    // Starts the program and waits for its window.
    void openProgram(const std::string& lang) {
        std::vector<std::string> environment = {"HOME=" + m_Home.string(),
                                                "XDG_RUNTIME_DIR=" + m_Runtime.string(),
                                                "PIVREX_SIM=" + (m_Dir / "devices.ini").string(),
                                                "DISPLAY=" + m_Screen->display(),
                                                "QT_QPA_PLATFORM=xcb",
                                                "LANG=" + lang};
        environment.insert(environment.end(), m_MoreEnvironment.begin(), m_MoreEnvironment.end());
        // The test chooses the sound output itself: a machine without a sound card would otherwise
        // stop the program at a modal box the test does not expect.
        const bool soundChosen = std::any_of(m_MoreEnvironment.begin(), m_MoreEnvironment.end(),
                                             [](const auto& e) { return e.starts_with("SDL_AUDIODRIVER="); });
        if (!soundChosen) environment.push_back("SDL_AUDIODRIVER=dummy");
        m_Program = std::make_unique<apptest::ChildProcess>(
            std::vector<std::string>{PROGRAM_DIR "/TavrinCapture"},
            apptest::environmentWith(environment, {"XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}),
            (m_Dir / "program.log").string());
        ASSERT_TRUE(m_Program->started());
        m_Window = m_Screen->waitForWindow(kTitle, 30s);
        ASSERT_NE(m_Window, 0u) << "no window; the program's output is in " << m_Dir / "program.log";
        const auto origin = m_Screen->clientOrigin(m_Window);
        ASSERT_TRUE(origin);
        m_Origin = *origin;
    }

    // The program's windows besides the dialog: message boxes, the file dialog, a tooltip.
    std::vector<unsigned long> otherWindows() const {
        std::vector<unsigned long> others;
        for (unsigned long window : m_Screen->visibleWindows(kClassName))
            if (window != m_Window) others.push_back(window);
        return others;
    }

    // The first window besides the dialog that opens within the bound; 0 when none did.
    unsigned long waitForOtherWindow(std::chrono::milliseconds bound) const {
        unsigned long found = 0;
        waitFor(
            [&] {
                const auto others = otherWindows();
                if (!others.empty()) found = others.front();
                return found != 0;
            },
            bound);
        return found;
    }

    // Keeps a picture of a window of the program and answers it with a key.
    void keepAndAnswer(unsigned long window, const std::string& name, const std::string& key) const {
        EXPECT_TRUE(
            m_Screen->picture(window).save(QString::fromStdString(std::string(ARTIFACTS_DIR) + "/" + name)));
        ASSERT_TRUE(m_Screen->focus(window));
        ASSERT_TRUE(m_Screen->keys({key}));
        EXPECT_TRUE(waitFor(
            [&] {
                const auto others = otherWindows();
                return std::find(others.begin(), others.end(), window) == others.end();
            },
            10s))
            << name << " stayed open";
    }

    // Chooses the HDV camcorder (listed after the deck) and waits for its wide picture.
    void switchToCamcorder() {
        const int deckPictureWidth = shownPicture(picture()).width();
        ASSERT_TRUE(clickAt(kVideoInput));
        ASSERT_TRUE(m_Screen->keys({"Down", "Return"}));
        ASSERT_TRUE(waitFor([&] { return shownPicture(picture()).width() > deckPictureWidth + 8; }, 90s))
            << "the camcorder's picture is not shown";
    }

    QImage picture() const { return m_Screen->picture(m_Window); }
    bool clickAt(const QRect& control) const { return m_Screen->click(m_Origin + control.center()); }
    void keepPicture(const std::string& name) const {
        EXPECT_TRUE(picture().save(QString::fromStdString(std::string(ARTIFACTS_DIR) + "/" + name)));
    }

    // Rests the pointer on Record until its tooltip shows, and keeps a picture of the tooltip.
    void keepToolTipPicture(const std::string& name) const {
        ASSERT_TRUE(m_Screen->focus(m_Window));
        ASSERT_TRUE(m_Screen->moveTo(m_Origin));
        ASSERT_TRUE(m_Screen->moveTo(m_Origin + kRecord.center()));
        QImage tip;
        const bool shown = waitFor(
            [&] {
                for (unsigned long window : m_Screen->visibleWindows(kClassName))
                    if (window != m_Window) tip = m_Screen->picture(window);
                // Painted: more than one colour.
                return !tip.isNull() && tip.pixel(0, 0) != tip.pixel(tip.width() / 2, tip.height() / 2);
            },
            20s);
        ASSERT_TRUE(shown) << "no tooltip";
        EXPECT_TRUE(tip.save(QString::fromStdString(std::string(ARTIFACTS_DIR) + "/" + name)));
    }

    fs::path settingsFile(const char* name) const { return m_Home / ".config/Velmora/TavrinCapture" / name; }

    // Asks the window to close as the window manager does when the user closes it: the program
    // writes its settings and ends.
    void closeAndExpectSettingsWritten() {
        fs::remove(settingsFile("TavrinCapture.ini"));
        ASSERT_TRUE(m_Screen->requestClose(m_Window));
        EXPECT_EQ(m_Program->waitExit(30s), 0) << "the program's output is in " << m_Dir / "program.log";
        EXPECT_TRUE(fs::exists(settingsFile("TavrinCapture.ini")));
    }

    // Record, then Stop once the recording holds `bytes`; the recording's path. Record is enabled
    // once the stream is detected: the click is repeated until a recording starts.
    fs::path recordAndStop(const std::string& extension, uint64_t bytes) {
        fs::remove(settingsFile("SaveDir.ini"));
        fs::path recording;
        const bool grew = waitFor(
            [&] {
                const auto found = filesIn(m_Videos, extension);
                if (found.empty()) {
                    EXPECT_TRUE(clickAt(kRecord));
                }
                if (found.size() != 1 || fs::file_size(found[0]) < bytes) return false;
                recording = found[0];
                return true;
            },
            30s);
        EXPECT_TRUE(grew) << "no " << extension << " recording grew in " << m_Videos;
        if (!grew) return {};
        EXPECT_TRUE(hasRed(picture(), kRecordingLamp)) << "the recording lamp is not lit";
        EXPECT_TRUE(clickAt(kStop));
        // The end of a recording writes SaveDir.ini and puts the lamp out.
        EXPECT_TRUE(waitFor(
            [&] { return fs::exists(settingsFile("SaveDir.ini")) && !hasRed(picture(), kRecordingLamp); },
            20s))
            << "the recording did not end";
        return recording;
    }

    std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == extension) found.push_back(entry.path());
        return found;
    }

    testsupport::Watchdog m_Watchdog{std::chrono::seconds(240)};
    fs::path m_Dir = fs::path(::testing::TempDir()) /
                     ("program-under-xvfb-" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::path m_Home = m_Dir / "home";
    fs::path m_Videos = m_Home / "Videos";
    fs::path m_Runtime = m_Dir / "run";
    std::unique_ptr<XvfbScreen> m_Screen;
    std::unique_ptr<apptest::ChildProcess> m_Program;
    std::vector<std::string> m_MoreEnvironment;  // NAME=value for the program, besides the fixture's
    unsigned long m_Window = 0;
    QPoint m_Origin;
};

TEST_F(ProgramUnderXvfb, RecordsScreenshotsSwitchesInputAndCloses) {
    ASSERT_NO_FATAL_FAILURE(startProgram("C"));
    ASSERT_TRUE(waitFor([&] { return litMeterPixels(picture()) > 0; }, 20s))
        << "the level meter shows no level";
    keepPicture("window-en.png");
    ASSERT_NO_FATAL_FAILURE(keepToolTipPicture("tooltip-en.png"));

    // Record, then Stop after two seconds: the file is a slice of the deck's tape, byte for byte.
    const fs::path recording = recordAndStop(".dv", uint64_t(kRecordedFrames) * kDvFrameBytes);
    ASSERT_FALSE(recording.empty());
    const std::vector<uint8_t> recorded = readBytes(recording);
    const std::vector<uint8_t> tape = readBytes(m_Dir / "deck.dv");
    ASSERT_EQ(recorded.size() % kDvFrameBytes, 0u);
    const int first = firstSourceFrame(recorded, tape);
    ASSERT_GE(first, 0) << "the first recorded frame is not a frame of the tape";
    for (size_t f = 0; f < recorded.size() / kDvFrameBytes; ++f) {
        const size_t from = (first + f) % kTapeFrames * kDvFrameBytes;
        ASSERT_TRUE(std::equal(recorded.begin() + f * kDvFrameBytes,
                               recorded.begin() + (f + 1) * kDvFrameBytes, tape.begin() + from))
            << "recorded frame " << f << " differs from tape frame " << (first + f) % kTapeFrames;
    }

    // A screenshot: the frame at its own size, the picture the preview shows.
    ASSERT_TRUE(clickAt(kScreenshot));
    QImage screenshot;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto found = filesIn(m_Videos, ".bmp");
            return found.size() == 1 && screenshot.load(QString::fromStdString(found[0].string()));
        },
        20s));
    EXPECT_EQ(screenshot.size(), QSize(720, 576));
    const QImage shown = picture();
    const QRect at = shownPicture(shown);
    ASSERT_FALSE(at.isEmpty());
    const int deckPictureWidth = at.width();
    EXPECT_LT(meanDifference(screenshot, shown, at), 6.0);

    // The camcorder from the Video Input list: its transport stream is recorded.
    ASSERT_TRUE(clickAt(kVideoInput));
    ASSERT_TRUE(m_Screen->keys({"Down", "Return"}));
    // Its picture takes the deck's place, wider than the deck's (which leaves a margin each side).
    EXPECT_TRUE(waitFor([&] { return shownPicture(picture()).width() > deckPictureWidth + 8; }, 30s))
        << "the camcorder's picture is not shown";
    const fs::path camcorderRecording = recordAndStop(".m2t", 1000000);
    ASSERT_FALSE(camcorderRecording.empty());
    keepPicture("window-en-camcorder.png");

    closeAndExpectSettingsWritten();
    std::ifstream settings(settingsFile("TavrinCapture.ini"));
    const std::string text{std::istreambuf_iterator<char>(settings), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("SavedFileFullPath=" + camcorderRecording.string()), std::string::npos) << text;
}

// The camcorder's transport stream loops as a tape would, its sound's time going back at each
// round: the meter keeps showing the sound for ten seconds of it (the bars have 5 px rows; a lost
// level decays to 0 or 1 px within a second).
TEST_F(ProgramUnderXvfb, LevelMeterFollowsTheCamcordersSound) {
    ASSERT_NO_FATAL_FAILURE(startProgram("C"));
    ASSERT_NO_FATAL_FAILURE(switchToCamcorder());
    ASSERT_TRUE(waitFor([&] { return litMeterPixels(picture()) > 20; }, 20s))
        << "the level meter shows no level";
    int fewest = litMeterPixels(picture());
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        fewest = std::min(fewest, litMeterPixels(picture()));
        std::this_thread::sleep_for(200ms);
    }
    keepPicture("window-en-camcorder-meter.png");
    // A busy machine may show a low bar for a moment; a lost level stays at 0 or 1 px.
    EXPECT_GT(fewest, 5) << "the level meter fell back while the camcorder's sound played on";
}

// A camcorder tape of four recordings one after the other, looped: 1080i, then 720p (another
// picture size), then 576i under other PIDs and another program number with new PAT and PMT
// versions, then the same with AC-3 sound under a new PMT version (and back to the first). The
// preview follows each change: its picture never stands still, nor its meter falls silent, for
// more than about a second.
TEST_F(ProgramUnderXvfb, PreviewFollowsTheCamcordersProgramAndSizeChanges) {
    const std::vector<std::string> wide = {"-aspect", "16:9"};
    auto tables = [&](int version, bool otherProgram) {
        std::vector<std::string> muxer = wide;
        muxer.insert(muxer.end(), {"-tables_version", std::to_string(version)});
        if (otherProgram)
            muxer.insert(muxer.end(), testsupport::kOtherProgram.begin(), testsupport::kOtherProgram.end());
        return muxer;
    };
    const testsupport::FfmpegTsRecording recordings[] = {
        {"1440x1080", 25, "mp2", true, 440, 2, tables(0, false)},
        {"1280x720", 50, "mp2", false, 440, 2, tables(0, false)},
        {"720x576", 25, "mp2", true, 440, 2, tables(1, true)},
        {"720x576", 25, "ac3", true, 440, 2, tables(2, true)},
    };
    std::ofstream tape(m_Dir / "tape.m2t", std::ios::binary);
    for (const auto& r : recordings) {
        const fs::path part = m_Dir / "part.m2t";
        ASSERT_EQ(testsupport::makeFfmpegTsRecording(r, part.string()), 0);
        const std::vector<uint8_t> bytes = readBytes(part);
        tape.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    tape.close();
    std::ofstream(m_Dir / "devices.ini")
        << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nSource=deck.dv\nFrameRate=25\nLoop=1\nSpeed=1\n"
           "[HDV Camcorder]\nBus=avc\nKind=hdv\nAvc=camera\nSource=tape.m2t\nLoop=1\nSpeed=1\n";

    ASSERT_NO_FATAL_FAILURE(startProgram("C"));
    ASSERT_NO_FATAL_FAILURE(switchToCamcorder());

    // Twelve seconds: every change of the tape at least once.
    using Clock = std::chrono::steady_clock;
    auto pictureSince = Clock::now(), soundSince = Clock::now();
    Clock::duration stillest{}, quietest{};
    QImage last;
    const auto end = Clock::now() + 12s;
    while (Clock::now() < end) {
        const QImage window = picture();
        const auto now = Clock::now();
        const QImage preview = window.copy(kPreviewArea);
        if (preview != last) pictureSince = now;
        if (litMeterPixels(window) > 1) soundSince = now;
        last = preview;
        stillest = std::max(stillest, now - pictureSince);
        quietest = std::max(quietest, now - soundSince);
    }
    keepPicture("window-en-camcorder-changes.png");
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // About a second to build the preview anew, and a little for a busy machine.
    EXPECT_LT(ms(stillest), 1500) << "the preview picture stood still";
    EXPECT_LT(ms(quietest), 1500) << "the level meter fell silent";
}

// In Japanese the tooltips and boxes change; the window keeps its labels. The pictures of the window
// and of a tooltip are kept to be looked at (glyphs, clipped texts).
TEST_F(ProgramUnderXvfb, JapaneseWindowOpensAndCloses) {
    ASSERT_NO_FATAL_FAILURE(startProgram("ja_JP.UTF-8"));
    keepPicture("window-ja.png");
    ASSERT_NO_FATAL_FAILURE(keepToolTipPicture("tooltip-ja.png"));
    closeAndExpectSettingsWritten();
}

// A sound output that cannot be opened (SDL's ALSA output on a device that is not there): one box
// says it, the preview goes on silent behind it with its level meter, and no further box follows
// (the decoder tries the output at each pipeline build, about once a second).
TEST_F(ProgramUnderXvfb, SoundOutputThatCannotOpenIsSaidOnceAndThePreviewGoesOn) {
    m_MoreEnvironment = {"SDL_AUDIODRIVER=alsa", "AUDIODEV=tavrin-no-such-output"};
    ASSERT_NO_FATAL_FAILURE(openProgram("C"));
    const unsigned long box = waitForOtherWindow(30s);
    ASSERT_NE(box, 0u) << "no message box";
    // The meter moves below the box: the preview plays, its pipeline built many times over.
    ASSERT_TRUE(waitFor([&] { return litMeterPixels(picture()) > 0; }, 30s))
        << "the level meter shows no level";
    EXPECT_EQ(otherWindows().size(), 1u) << "more than one box";
    keepPicture("sound-output-failed-en.png");
    ASSERT_NO_FATAL_FAILURE(keepAndAnswer(box, "sound-output-failed-box-en.png", "Return"));
    EXPECT_TRUE(waitFor([&] { return shownPicture(picture()).width() > kPreviewArea.width() / 2; }, 30s))
        << "no preview picture";
    EXPECT_FALSE(m_Program->waitExit(0ms).has_value()) << "the program ended";
    // Seconds of failed pipeline builds later, still no box.
    EXPECT_EQ(waitForOtherWindow(4s), 0u) << "another box";
    closeAndExpectSettingsWritten();
}

// A fresh account without a videos folder records at once: the folder is made. A folder that cannot
// be written to is said as such (not as a missing folder), in the user's language.
TEST_F(ProgramUnderXvfb, FirstRunRecordsAndAnUnwritableFolderIsSaid) {
    for (const std::string lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        const std::string suffix = lang == "C" ? "en" : "ja";
        fs::remove_all(m_Videos);
        fs::remove_all(m_Home / ".config");
        ASSERT_NO_FATAL_FAILURE(startProgram(lang));
        EXPECT_TRUE(fs::is_directory(m_Videos));
        const fs::path recording = recordAndStop(".dv", uint64_t(10) * kDvFrameBytes);
        EXPECT_FALSE(recording.empty());

        testsupport::ReadOnlyFolder readOnly(m_Videos);
        if (readOnly.made()) {
            ASSERT_TRUE(otherWindows().empty());
            ASSERT_TRUE(clickAt(kRecord));
            const unsigned long box = waitForOtherWindow(20s);
            ASSERT_NE(box, 0u) << "no message box";
            EXPECT_FALSE(hasRed(picture(), kRecordingLamp));
            ASSERT_NO_FATAL_FAILURE(keepAndAnswer(box, "record-refused-box-" + suffix + ".png", "Return"));
            // The Change dialog follows; cancelled.
            const unsigned long change = waitForOtherWindow(20s);
            ASSERT_NE(change, 0u) << "no file dialog";
            ASSERT_NO_FATAL_FAILURE(
                keepAndAnswer(change, "record-refused-change-" + suffix + ".png", "Escape"));
            keepPicture("record-refused-window-" + suffix + ".png");
        }
        closeAndExpectSettingsWritten();
    }
}

// The disk fills during a recording (its writes fail with ENOSPC while the free space asked for
// looks plenty): the box says the disk is full, and the recording lamp and the recorded length
// have followed the stop before the box is answered.
TEST_F(ProgramUnderXvfb, FullDiskIsSaidWithTheLampOutAndNoLength) {
    m_MoreEnvironment = {"LD_PRELOAD=" FULL_DISK_SHIM, "TAVRIN_TEST_FULL_DISK_FOLDER=" + m_Videos.string(),
                         "TAVRIN_TEST_FULL_DISK_BYTES=" + std::to_string(40 * kDvFrameBytes)};
    ASSERT_NO_FATAL_FAILURE(startProgram("C"));
    unsigned long box = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            if (filesIn(m_Videos, ".dv").empty()) {
                EXPECT_TRUE(clickAt(kRecord));
            }
            const auto others = otherWindows();
            if (!others.empty()) box = others.front();
            return box != 0;
        },
        60s))
        << "no message box";
    const QImage window = picture();
    EXPECT_FALSE(hasRed(window, kRecordingLamp)) << "the recording lamp is lit behind the box";
    EXPECT_EQ(textPixels(window, kLength), 0) << "the recorded length is shown behind the box";
    keepPicture("disk-full-window-en.png");
    ASSERT_NO_FATAL_FAILURE(keepAndAnswer(box, "disk-full-box-en.png", "Return"));
    const auto recorded = filesIn(m_Videos, ".dv");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(fs::file_size(recorded[0]) % kDvFrameBytes, 0u) << "the recording ends inside a frame";
    closeAndExpectSettingsWritten();
}

// The deck's tape ends (it does not loop): the preview goes black and the time-code field says the
// tape stopped, in the user's language, also after the deck is chosen again. The pictures are kept
// to be looked at; the texts are checked by the dialog's tests.
TEST_F(ProgramUnderXvfb, StoppedTapeIsSaid) {
    std::ofstream(m_Dir / "devices.ini")
        << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nSource=deck.dv\nFrameRate=25\nLoop=0\nSpeed=1\n";
    for (const std::string lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        const std::string suffix = lang == "C" ? "en" : "ja";
        ASSERT_NO_FATAL_FAILURE(startProgram(lang));
        ASSERT_TRUE(waitFor([&] { return shownPicture(picture()).isEmpty(); }, 30s)) << "the tape played on";
        const QString words = lang == "C" ? QStringLiteral("Tape stopped") : QStringLiteral("テープ停止");
        EXPECT_TRUE(waitFor([&] { return fieldTextDifference(picture(), kTimeCode, words) < 4.0; }, 10s))
            << "the time-code field does not say the tape stopped; it differs from the words by "
            << fieldTextDifference(picture(), kTimeCode, words) << " and from 00:00:03:24 by "
            << fieldTextDifference(picture(), kTimeCode, QStringLiteral("00:00:03:24"));
        keepPicture("tape-stopped-" + suffix + ".png");
        // Chosen again from the list: the stopped deck sends nothing, and the words stay (its time
        // code does not take their place).
        ASSERT_TRUE(clickAt(kVideoInput));
        ASSERT_TRUE(m_Screen->keys({"Return"}));
        EXPECT_FALSE(waitFor([&] { return fieldTextDifference(picture(), kTimeCode, words) >= 4.0; }, 5s))
            << "the words went";
        keepPicture("tape-stopped-chosen-again-" + suffix + ".png");
        closeAndExpectSettingsWritten();
    }
}

// A recording name too long for a path, and a settings folder that cannot be written to: each is
// said in a box of its own, in the user's language (the pictures are kept to be looked at).
TEST_F(ProgramUnderXvfb, TooLongANameAndUnsavableSettingsAreSaid) {
    const fs::path settings = m_Home / ".config/Velmora/TavrinCapture";
    for (const std::string lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        const std::string suffix = lang == "C" ? "en" : "ja";
        testsupport::ReadOnlyFolder::release(settings);
        fs::remove_all(m_Home / ".config");
        fs::create_directories(settings);
        std::ofstream(settings / "TavrinCapture.ini")
            << "[Initialize]\nSaveFileName=" << std::string(250, 'n') << "\n";
        testsupport::ReadOnlyFolder readOnly(settings);
        if (!readOnly.made()) GTEST_SKIP() << "no folder here can be made read-only for this user";
        ASSERT_NO_FATAL_FAILURE(startProgram(lang));

        unsigned long box = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                EXPECT_TRUE(clickAt(kRecord));
                const auto others = otherWindows();
                if (!others.empty()) box = others.front();
                return box != 0;
            },
            30s))
            << "no message box";
        ASSERT_NO_FATAL_FAILURE(keepAndAnswer(box, "name-too-long-box-" + suffix + ".png", "Return"));
        const unsigned long change = waitForOtherWindow(20s);
        ASSERT_NE(change, 0u) << "no file dialog";
        ASSERT_NO_FATAL_FAILURE(keepAndAnswer(change, "name-too-long-change-" + suffix + ".png", "Escape"));
        EXPECT_TRUE(filesIn(m_Videos, ".dv").empty());

        // Closing writes the settings, which fails: said before the program ends.
        ASSERT_TRUE(m_Screen->requestClose(m_Window));
        const unsigned long settingsBox = waitForOtherWindow(20s);
        ASSERT_NE(settingsBox, 0u) << "no message box";
        ASSERT_NO_FATAL_FAILURE(
            keepAndAnswer(settingsBox, "settings-not-saved-box-" + suffix + ".png", "Return"));
        EXPECT_EQ(m_Program->waitExit(30s), 0);
    }
}

}  // namespace
}  // namespace app
