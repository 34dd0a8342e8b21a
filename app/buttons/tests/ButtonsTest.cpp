/*
 * Checks the dialog's buttons, tooltips and hidden info dialog with Qt test events and grabbed
 * images. The fixture builds the five buttons into a shown 300 x 200 widget with English tooltips,
 * then waits until the widget is exposed so that grabs and synthetic mouse and key events reach
 * painted widgets. Table-driven tests run each case under SCOPED_TRACE, so a failure names its
 * case. Picture checks compare what a button shows against the picture sets it was given. The
 * tooltip test does not use the fixture's buttons: it builds its own plain widgets and buttons for
 * each language.
 */
#include "DialogButtons.h"
#include "InfoDialog.h"
#include "ToolTips.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "QtTestApplication.h"

namespace {

// Both helpers convert to RGB32, so a grab and a pixmap are compared pixel by pixel in the same
// format.
QImage shown(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QImage picture(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_RGB32); }

class ButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before any widget is made.
        apptest::qtTestApplication();
        m_Dialog = std::make_unique<QWidget>();
        m_Dialog->resize(300, 200);
        m_Buttons = app::createDialogButtons(m_Dialog.get(), 0);
        // Record and Stop are placed side by side; the other buttons keep the position they were
        // created with.
        m_Buttons.record->move(10, 10);
        m_Buttons.stop->move(60, 10);
        m_Dialog->show();
        // ASSERT ends SetUp at once if the window never shows, before any test touches it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Dialog.get()));
    }

    std::unique_ptr<QWidget> m_Dialog;
    app::DialogButtons m_Buttons;
};

TEST_F(ButtonsTest, OnlyACompletedClickLatches) {
    using Action = std::function<void(app::ToggleBitmapButton&)>;
    // In the button's own coordinates and beyond its rect, so a release there does not complete a
    // click.
    const QPoint outside(200, 200);
    const struct {
        const char* name;
        int latchMode;
        int stateBefore;
        bool enabled;
        Action action;
        int stateAfter;
        int clicks;
    } cases[] = {
        {"mouse click", 1, 0, true, [](auto& b) { QTest::mouseClick(&b, Qt::LeftButton); }, 1, 1},
        {"release outside", 1, 0, true,
         [&](auto& b) {
             // Press inside, then release outside: the button comes up without a click, so
             // nextCheckState never runs.
             QTest::mousePress(&b, Qt::LeftButton);
             QTest::mouseRelease(&b, Qt::LeftButton, {}, outside);
         },
         0, 0},
        {"release without press", 1, 0, true, [](auto& b) { QTest::mouseRelease(&b, Qt::LeftButton); }, 0, 0},
        {"press only", 1, 0, true, [](auto& b) { QTest::mousePress(&b, Qt::LeftButton); }, 0, 0},
        {"right click", 1, 0, true, [](auto& b) { QTest::mouseClick(&b, Qt::RightButton); }, 0, 0},
        {"space key", 1, 0, true, [](auto& b) { QTest::keyClick(&b, Qt::Key_Space); }, 1, 1},
        {"click on a latched button", 1, 1, true, [](auto& b) { QTest::mouseClick(&b, Qt::LeftButton); }, 1,
         1},
        {"click on a disabled button", 1, 0, false, [](auto& b) { QTest::mouseClick(&b, Qt::LeftButton); }, 0,
         0},
        {"toggling mode latches", 0, 0, true, [](auto& b) { QTest::mouseClick(&b, Qt::LeftButton); }, 1, 1},
        {"toggling mode releases", 0, 1, true, [](auto& b) { QTest::mouseClick(&b, Qt::LeftButton); }, 0, 1},
    };
    // Each case uses a fresh button with its own latch mode, starting state and enabled flag, so
    // no state leaks between cases. For example, mode 1 starting at 1 stays at 1 yet still reports
    // one click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::ToggleBitmapButton button(Qt::black, c.latchMode, m_Dialog.get());
        button.setPictures(app::drawButtonPictures(app::ButtonPicture::Record));
        button.setState(c.stateBefore);
        button.setEnabled(c.enabled);
        button.show();
        int clicks = 0;
        int stateSeenByHandler = -1;
        // Counts clicked signals and records the button's state at the moment of the emit.
        QObject::connect(&button, &QAbstractButton::clicked, [&] {
            ++clicks;
            stateSeenByHandler = button.state();
        });
        c.action(button);
        EXPECT_EQ(button.state(), c.stateAfter);
        EXPECT_EQ(clicks, c.clicks);
        // The dialog's handler already sees the new state, so it can release the button again.
        if (c.clicks) {
            // For example, in toggling mode starting at 1, the handler already sees 0.
            EXPECT_EQ(stateSeenByHandler, c.stateAfter);
        }
    }
}

// The first click latches Record and its handler disables it, so the second mouseClick reaches a
// disabled button and is dropped; Record stays latched.
TEST_F(ButtonsTest, ADoubleClickOnRecordIsOneClickWhenTheFirstDisablesIt) {
    m_Buttons.record->setEnabled(true);
    int clicks = 0;
    QObject::connect(m_Buttons.record, &QAbstractButton::clicked, [&] {
        ++clicks;
        m_Buttons.record->setEnabled(false);  // as a recording start does
    });
    // The second click of a quick double click arrives as a click of its own.
    QTest::mouseClick(m_Buttons.record, Qt::LeftButton);
    QTest::mouseClick(m_Buttons.record, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(m_Buttons.record->isLatched());
}

// Expected sizes come from the picture sets. A latched value of -1 marks the three plain buttons,
// and only rows with latched >= 0 are cast to ToggleBitmapButton.
TEST_F(ButtonsTest, StartStateAndPictures) {
    const struct {
        const char* name;
        app::BitmapButton* button;
        bool enabled;
        int latched;  // -1: not a latching button
        QSize size;
    } cases[] = {
        {"record", m_Buttons.record, false, 0, {41, 49}},
        {"stop", m_Buttons.stop, false, 1, {39, 49}},
        {"screenshot", m_Buttons.screenshot, false, -1, {39, 49}},
        {"change", m_Buttons.change, true, -1, {51, 23}},
        {"open folder", m_Buttons.openFolder, true, -1, {23, 23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.button->isEnabled(), c.enabled);
        EXPECT_EQ(c.button->size(), c.size);
        if (c.latched >= 0) {
            EXPECT_EQ(static_cast<app::ToggleBitmapButton*>(c.button)->state(), c.latched);
        }
        // The three states look different, so latched, disabled and normal can be told apart.
        const auto& p = c.button->pictures();
        EXPECT_NE(picture(p.normal), picture(p.selected));
        EXPECT_NE(picture(p.normal), picture(p.disabled));
        EXPECT_NE(picture(p.selected), picture(p.disabled));
        const bool latched = c.latched == 1;
        // Picks the picture by precedence, where latched wins over disabled: Stop (latched,
        // disabled) shows selected, Screenshot shows disabled and Change shows normal.
        EXPECT_EQ(shown(*c.button), picture(latched ? p.selected : c.enabled ? p.normal : p.disabled));
    }
}

// Reuses the fixture's Record button, setting enabled, then state, then down for each case.
TEST_F(ButtonsTest, ALatchedButtonShowsItsSelectedPictureEvenWhenDisabled) {
    app::ToggleBitmapButton& record = *m_Buttons.record;
    const auto& p = record.pictures();
    const struct {
        const char* name;
        int state;
        bool enabled;
        bool down;
        const QPixmap* expected;
    } cases[] = {
        {"released, enabled", 0, true, false, &p.normal},
        {"released, disabled", 0, false, false, &p.disabled},
        {"released, held down", 0, true, true, &p.selected},
        {"latched, enabled", 1, true, false, &p.selected},
        {"latched, disabled (recording)", 1, false, false, &p.selected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.setEnabled(c.enabled);
        record.setState(c.state);
        // A released button held down shows its selected picture too. Down is cleared after the
        // grab so the next case starts with the button up.
        record.setDown(c.down);
        EXPECT_EQ(shown(record), picture(*c.expected));
        record.setDown(false);
    }
}

TEST_F(ButtonsTest, ToolTipsInBothLanguages) {
    const struct {
        int controlId;
        const char* english;
        const char* japanese;
    } rows[] = {
        {1079, "Select the video device", "映像デバイスを選択します"},
        {1044, "This is the current format", "現在のフォーマットです"},
        {1045, "Image width", "映像の幅です"},
        {1046, "Image height", "映像の高さです"},
        {1047, "Frame Rate", "フレームレート"},
        {1030, "Remaining HDD space", "HDDの空き容量です"},
        {1036, "The recorded length", "録画した長さです"},
        {1009, "Name of the file to be saved", "保存するファイル名です"},
        {1003, "Save the file", "ファイル保存します"},
        {1004, "Stop saving the file", "ファイル保存を停止します"},
        {1029, "Take a screen shot", "スクリーンショットを撮ります"},
        {1005, "Change the file name", "ファイル名を変更します"},
        {1006, "Open the explorer", "エクスプローラーを開きます"},
    };
    // Each language gets a fresh dialog, so the widgets and buttons of one pass are destroyed
    // before the next pass starts.
    for (int offset : {0, 1}) {
        SCOPED_TRACE(offset ? "Japanese" : "English");
        QWidget dialog;
        std::map<int, QWidget*> controls;
        // One plain widget per control id stands in for the dialog's controls. The buttons' ids
        // get both a plain widget and a real button.
        for (const auto& row : rows) controls[row.controlId] = new QWidget(&dialog);
        // count guards operator[], so an id outside the map gives nullptr instead of inserting an
        // entry.
        app::addToolTips([&](int id) { return controls.count(id) ? controls[id] : nullptr; }, offset);
        // Built with the same offset, so each button's own tooltip must equal the plain widget's
        // tooltip for its id.
        const app::DialogButtons buttons = app::createDialogButtons(&dialog, offset);
        const std::map<int, QWidget*> buttonById = {{1003, buttons.record},
                                                    {1004, buttons.stop},
                                                    {1029, buttons.screenshot},
                                                    {1005, buttons.change},
                                                    {1006, buttons.openFolder}};
        for (const auto& row : rows) {
            const QString expected = QString::fromUtf8(offset ? row.japanese : row.english);
            EXPECT_EQ(controls[row.controlId]->toolTip(), expected) << row.controlId;
            if (buttonById.count(row.controlId)) {
                EXPECT_EQ(buttonById.at(row.controlId)->toolTip(), expected);
            }
        }
    }
}

TEST_F(ButtonsTest, InfoDialogStaysHidden) {
    app::InfoDialog info;
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.windowTitle(), "Dialog");
    // Nothing fills the label, so its text stays empty after construction.
    EXPECT_TRUE(info.text()->text().isEmpty());
}

}  // namespace
