/*
 * Checks the main dialog's window and the helpers it builds on: the dialog-unit scaling, Qt's
 * translations, the conversion of save-file filters, and then a freshly built TavrinCaptureView
 * for geometry, colours, preview placement, device selection, keys, text fitting, the Change
 * dialog's start folder and label sizes. The view's calls that open a modal window block, so each
 * such test starts a 10 ms timer that finds the window through activeModalWidget, reads what it
 * needs and closes it; only then does the call return.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include "DialogLayout.h"
#include "DialogText.h"
#include "PreviewWidget.h"
#include "QtTestApplication.h"
#include "QtTranslations.h"
#include "SaveFileFilter.h"
#include "TavrinCaptureView.h"

namespace app {
namespace {

// The pixels come from scaling the edges and rounding half up, then taking differences: for the
// preview, left 13*1.5=19.5 gives 20, right (13+274)*1.5=430.5 gives 431, so the width is 411; top
// 36*1.625=58.5 gives 59, bottom 216*1.625=351, so the height is 292.
TEST(DialogLayout, DialogUnitsScaleByOneAndAHalfAcrossAndOneAndFiveEighthsDown) {
    struct Case {
        QRect units;
        QRect pixels;
    };
    const Case cases[] = {
        {QRect(13, 36, 274, 180), QRect(20, 59, 411, 292)},  // preview
        {QRect(303, 38, 97, 64), QRect(455, 62, 145, 104)},  // Video Input with its list
        {QRect(0, 0, 407, 293), QRect(0, 0, 611, 476)},      // client area
    };
    // The streamed x tells which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(dialogUnits(c.units.x(), c.units.y(), c.units.width(), c.units.height()), c.pixels)
            << c.units.x();
}

// Qt's own buttons speak the program's language: Japanese with Qt's translations installed, English
// without them and after.
TEST(QtTranslations, MessageBoxButtonsInJapanese) {
    // A QApplication must exist before any widget is made.
    apptest::qtTestApplication();
    auto buttonTexts = [] {
        QMessageBox box(QMessageBox::Question, "caption", "text",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
        return box.button(QMessageBox::Yes)->text() + "|" + box.button(QMessageBox::No)->text() + "|" +
               box.button(QMessageBox::Ok)->text();
    };
    // Taken before any translation is installed, as the baseline the last check returns to.
    const QString english = buttonTexts();
    EXPECT_EQ(english, QStringLiteral("&Yes|&No|OK"));
    {
        const QtTranslations none(false);
        EXPECT_FALSE(none.installed());
    }
    {
        const QtTranslations japanese(true);
        ASSERT_TRUE(japanese.installed()) << "scripts/setup installs qt6-translations-l10n";
        const QString texts = buttonTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral("はい")) && texts.contains(QStringLiteral("いいえ")))
            << texts.toStdString();
        // The Save As dialog, as the Change button opens it.
        QFileDialog dialog;
        // The dialog must be Qt's own widget, so that its title comes from Qt's translations and
        // not from the platform.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        EXPECT_NE(dialog.windowTitle(), QStringLiteral("Save As"));
        EXPECT_FALSE(dialog.windowTitle().isEmpty());
    }
    // With the translator object gone, the buttons speak English again.
    EXPECT_EQ(buttonTexts(), english);
}

// The input is name|pattern pairs ended by "||". A name already holding its pattern in parentheses
// stays as it is; otherwise " (pattern)" is appended, as in "Clips (*.m2t)". An empty input gives
// no filters.
TEST(SaveFileFilter, PairsBecomeQtFiltersWithThePatternInParentheses) {
    EXPECT_EQ(saveFileNameFilters(u"DV(*.dv)|*.dv|All Files(*.*)|*.*||"),
              (QStringList{"DV(*.dv)", "All Files(*.*)"}));
    EXPECT_EQ(saveFileNameFilters(u"Clips|*.m2t||"), QStringList{"Clips (*.m2t)"});
    EXPECT_EQ(saveFileNameFilters(u"All Files(*.*)|*.*||"), QStringList{"All Files(*.*)"});
    EXPECT_TRUE(saveFileNameFilters(u"").isEmpty());
}

class ViewTest : public ::testing::Test {
protected:
    // Declared before the view so that the application exists when the view is built.
    QApplication& m_Application = apptest::qtTestApplication();
    TavrinCaptureView view{0};
};

// Equal minimum and maximum sizes mean the dialog cannot be resized. The surface's right edge 431
// is the preview's left 20 plus its width 411.
TEST_F(ViewTest, ControlsStandAtTheTablePositions) {
    EXPECT_EQ(view.size(), dialogClientSize());
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
    EXPECT_EQ(view.preview()->geometry(), dialogUnits(13, 36, 274, 180));
    EXPECT_EQ(view.videoInput()->geometry().topLeft(), dialogUnits(303, 38, 97, 64).topLeft());
    auto surface = plat::previewSurfaceOf(view.previewHandle());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->rect().left, 20);
    EXPECT_EQ(surface->rect().right, 431);
}

// Windows of their own (the list that drops down, a message box) do not take the dialog's colours
// from it: they are given them.
TEST_F(ViewTest, DropDownListAndMessageBoxesAreDarkToo) {
    const QColor lightGrey(192, 192, 192);
    QWidget* list = view.videoInput()->view();
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(list->palette().color(QPalette::Text), lightGrey);
    EXPECT_EQ(list->window()->palette().color(QPalette::Window), QColor(Qt::black));

    QPalette boxColours;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxColours = box->palette();
            box->accept();
        }
    });
    closer.start(10);
    view.messageBox(u"Folder does not Exist.", u"Error", BoxIcon::Error, BoxButtons::Ok);
    EXPECT_EQ(boxColours.color(QPalette::Window), QColor(35, 35, 35));
    EXPECT_EQ(boxColours.color(QPalette::WindowText), lightGrey);
}

// The area is given as left, top, right, bottom: 20+411=431 and 59+292=351. Placing
// {46,59,405,351} gives a width of 405-46=359, and the area stays the whole space the preview may
// take.
TEST_F(ViewTest, PreviewShapeMovesTheControlAndItsSurfaceButNotTheArea) {
    EXPECT_EQ(view.previewArea(), (ClientRect{20, 59, 431, 351}));
    view.placePreview({46, 59, 405, 351});
    EXPECT_EQ(view.preview()->geometry(), QRect(46, 59, 359, 292));
    auto surface = plat::previewSurfaceOf(view.previewHandle());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->rect().left, 46);
    EXPECT_EQ(surface->rect().right, 405);
    EXPECT_EQ(view.previewArea(), (ClientRect{20, 59, 431, 351}));
}

// Adding names selects none (-1). A later addition keeps the selection, and clearing returns to
// -1.
TEST_F(ViewTest, TheDeviceListShowsOnlyTheSelectionTheDialogMakes) {
    view.addDevice(u"DV Deck [iLink]");
    view.addDevice(u"Cam [USB]");
    EXPECT_EQ(view.selectedDevice(), -1);
    view.selectDevice(0);
    view.addDevice(u"Third");
    EXPECT_EQ(view.selectedDevice(), 0);
    EXPECT_EQ(view.videoInput()->currentText(), QStringLiteral("DV Deck [iLink]"));
    view.clearDevices();
    EXPECT_EQ(view.videoInput()->count(), 0);
    EXPECT_EQ(view.selectedDevice(), -1);
}

// Return, Enter and Escape are sent to the shown dialog, where a plain QDialog would accept or
// reject.
TEST_F(ViewTest, EnterAndEscapeDoNotCloseTheDialog) {
    view.show();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&view, static_cast<Qt::Key>(key));
        EXPECT_TRUE(view.isVisible()) << key;
    }
}

// At the fixed layout every text keeps to its control, also the longest values the fields show:
// none is cut off, and no label runs under another control.
TEST_F(ViewTest, TextsFitTheirControls) {
    // The widest value each field is expected to show.
    const std::pair<Field, const char16_t*> longest[] = {
        {Field::Format, u"MPEG2-TS 25.0 Mbps"},
        {Field::Width, u"1440"},
        {Field::Height, u"1080"},
        {Field::FrameRate, u"23.976"},
        {Field::Length, u"11:59:59:29"},
        {Field::TimeCode, u"23:59:59:29"},
        {Field::DiskSpace, u"9999999"},
        {Field::FileName, u"/home/someone/Videos/Material20260314005126_1.m2t"},
    };
    for (const auto& [field, text] : longest) view.setFieldText(field, text);
    // Direct children only, so the parts inside a combo box or the preview are not counted as
    // controls.
    const QList<QWidget*> controls = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QLabel* label : view.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text().isEmpty()) continue;
        const std::string text = label->text().toStdString();
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
            << text;
        // Framed labels are value fields, which stand on their own; only unframed captions are
        // checked for running under another control.
        if (label->frameShape() != QFrame::NoFrame) continue;
        for (QWidget* other : controls)
            EXPECT_TRUE(other == label || !other->geometry().intersects(label->geometry()))
                << text << " runs under " << other->metaObject()->className();
    }
}

// The Change dialog for a folder that is gone opens in the nearest folder above that exists, with
// the name, not in the working folder.
TEST_F(ViewTest, ChangeDialogForAFolderThatIsGoneOpensAboveIt) {
    // The temporary folder exists; "gone/away" below it does not.
    const QString existing = QDir::tempPath();
    QString directory;
    QString name;
    QTimer closer;
    // The folder and the typed name are read before rejecting, since chooseSaveFile only returns
    // after the dialog closes.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            directory = dialog->directory().absolutePath();
            if (auto* edit = dialog->findChild<QLineEdit*>()) name = edit->text();
            dialog->reject();
        }
    });
    closer.start(10);
    // A rejected dialog gives no file.
    EXPECT_FALSE(view.chooseSaveFile(u"All Files(*.*)|*.*||", u"dv",
                                     (existing + QStringLiteral("/gone/away/Material.dv")).toStdU16String()));
    EXPECT_EQ(directory, QDir(existing).absolutePath());
    EXPECT_EQ(name, QStringLiteral("Material.dv"));
}

// The labels of the controls are all of one legible size and keep a gap to the control beside
// them; a long path is cut in the middle at the dialog's size, whole in the tooltip; a device's
// name and bus are whole in the Video Input box.
TEST_F(ViewTest, LabelsPathsAndDeviceNamesStayWholeAndReadable) {
    // The dialog's font size, which the path field must keep.
    const int size = view.font().pixelSize();
    const QList<QWidget*> controls = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int labelSize = 0;
    for (QLabel* label : view.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text().isEmpty() || label->frameShape() != QFrame::NoFrame) continue;
        const std::string text = label->text().toStdString();
        if (text.rfind("Video Capture for Tavrin", 0) == 0) continue;  // the version line, no control's
        // The first caption's size becomes the one every other caption must match.
        if (labelSize == 0) labelSize = label->font().pixelSize();
        EXPECT_EQ(label->font().pixelSize(), labelSize) << text;
        EXPECT_GE(label->font().pixelSize(), 10) << text;
        // Each control is widened by kLabelGap on both sides, so a caption must keep that gap as
        // well as not overlapping.
        for (QWidget* other : controls)
            EXPECT_TRUE(
                other == label ||
                !other->geometry().adjusted(-kLabelGap, 0, kLabelGap, 0).intersects(label->geometry()))
                << text << " touches " << other->metaObject()->className();
    }

    // Too long for the file-name field, so the view has to shorten it.
    const QString path = QStringLiteral(
        "/home/someone/a folder with a long name/and another one below it/"
        "Material20260314005126_1.m2t");
    view.setFieldText(Field::FileName, path.toStdU16String());
    QLabel* shown = nullptr;
    for (QLabel* label : view.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text().contains(QChar(0x2026))) shown = label;
    ASSERT_NE(shown, nullptr) << "the path is not cut in the middle";
    EXPECT_EQ(shown->font().pixelSize(), size);
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("/home/")));
    EXPECT_TRUE(shown->text().endsWith(QStringLiteral("_1.m2t")));
    // The tooltip is the field's description followed by the whole path.
    EXPECT_TRUE(shown->toolTip().endsWith(path));
    EXPECT_TRUE(shown->toolTip().startsWith(QStringLiteral("Name of the file to be saved")));
    // fieldText returns the full text, not the shortened one on screen.
    EXPECT_EQ(view.fieldText(Field::FileName), path);

    view.addDevice(u"DV Deck [iLink]");
    view.addDevice(u"HDV Camcorder [iLink]");
    QComboBox* input = view.videoInput();
    // The edit field's rectangle within the combo box, taken from its style, is the room a device
    // name has.
    QStyleOptionComboBox option;
    option.initFrom(input);
    option.frame = true;
    const int room = input->style()
                         ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, input)
                         .width();
    EXPECT_LE(QFontMetrics(input->font()).horizontalAdvance(QStringLiteral("HDV Camcorder [iLink]")), room);
    // To fit a name, the box's font may shrink by at most 2 pixels below the dialog's.
    EXPECT_GE(input->font().pixelSize(), size - 2);
}

}  // namespace
}  // namespace app
