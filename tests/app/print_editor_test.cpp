// The print editor window driven offscreen against the simulator: created hidden after the login
// and shown by "打印", selection and font controls, nudges and the readout, the items' check
// boxes, resizing, templates in edit mode, saved settings, the printer choice, undo, and
// "打印选中" printed through PDF output whose pages are rendered and scanned.
#include <QAction>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QMenu>
#include <QProgressDialog>
#include <QMouseEvent>
#include <QRadioButton>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "app/gui/main/grid_context_menu.h"
#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/label_output.h"
#include "app/gui/print_editor/label_ruler.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "label_print_fixture.h"
#include "labelrender/label_painter.h"
#include "labels/barcode_image.h"
#include "labels/label_template.h"
#include "platform/save_file_dialog.h"
#include "support/decode_codes.h"

namespace tarvo::test {
namespace {

// GoogleTest builds a new fixture for every test, so each starts with its own harness and no
// template, setting or undo step carries over from another test.
class PrintEditorTest : public ::testing::Test {
protected:
    PrintEditorWindow* openEditor() { return openPrintEditor(h); }
    LabelDesignSurface* surface(PrintEditorWindow* editor) { return editor->controls().surface; }

    // Outlives the window it drives: a test may close the window and open the editor again on the
    // same harness to see what was saved.
    GuiHarness h;
};

TEST_F(PrintEditorTest, ControlsAreNamedAndCaptionedAndCloseHides) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("打印编辑窗口"));
    // Pairs of object name and caption. The names are what findChild looks for, here and in other
    // tests, so renaming a widget breaks the lookup even when the window looks the same.
    const std::pair<const char*, const char*> buttons[] = {
        {"按钮_预览", "刷新预览"},   {"按钮_条码复位", "条码复位"}, {"按钮_保存模板", "保存模板"},
        {"超级按钮_加粗", "B"},      {"按钮_编辑展示", "编辑模板"}, {"按钮_打印", "打印标签"},
        {"按钮1", "关闭"},           {"按钮_偏移_右", "→"},        {"按钮_偏移_左", "←"},
        {"按钮_偏移_下", "↓"},       {"按钮_偏移_上", "↑"},        {"按钮_添加模板", "新建模板"},
        {"按钮_删除模板", "删除模板"}, {"按钮_二维码符号", "符号"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = editor->findChild<QPushButton*>(QString::fromUtf8(name));
        // Stops the test on a missing button, since the next line would use the null pointer. The
        // loops below merely compare with null and can report several missing names in one run.
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
    }
    for (const char* name : {"编辑框_标签宽度", "编辑框_标签高度", "编辑框_左右偏移", "编辑框_上下偏移", "编辑框_备注1",
                             "编辑框_备注5", "编辑框_价格", "编辑框_店名", "编辑框_标语", "编辑框_其他",
                             "编辑框_默认模板", "编辑框_条形码内容", "编辑框_二维码内容"}) {
        EXPECT_NE(editor->findChild<QLineEdit*>(QString::fromUtf8(name)), nullptr) << name;
    }
    for (const char* name : {"高级选择夹1", "高级选择夹3", "高级选择夹4", "高级选择夹5"}) {
        EXPECT_NE(editor->findChild<QTabWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    for (const char* name : {"画板_上标尺", "画板_左标尺", "画板_模板编辑", "画板_标签预览", "高级表格_配置",
                             "放大按钮1", "放大按钮4", "状态条1", "分组框_标签预览", "组合框_打印机名称"}) {
        EXPECT_NE(editor->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("编辑框_店名"))->text(), QStringLiteral("某某手机-某某柜台"));
    EXPECT_EQ(editor->controls().outerTabs->currentIndex(), 1);
    EXPECT_EQ(editor->controls().innerTabs->currentIndex(), 0);
    // The rulers reach 500 mm.
    EXPECT_GE(editor->controls().topRuler->width(), static_cast<int>(500 * kPixelsPerMm));
    // 500 mm at 3.78 pixels a millimetre is 1890 pixels.
    EXPECT_GE(editor->controls().leftRuler->height(), static_cast<int>(500 * kPixelsPerMm));
    // The fixed notes page is reached through 标签15 and left through 标签19.
    QTest::mouseClick(editor->findChild<QLabel*>(QStringLiteral("标签15")), Qt::LeftButton);
    EXPECT_EQ(editor->controls().notesTabs->currentIndex(), 1);
    QTest::mouseClick(editor->findChild<QLabel*>(QStringLiteral("标签19")), Qt::LeftButton);
    EXPECT_EQ(editor->controls().notesTabs->currentIndex(), 0);

    // Title label data after the service selection: 型号 (show-title on) reads 型号:型号.
    EXPECT_EQ(item(*editor, "型号").text, "型号:型号");
    QTest::mouseClick(editor->controls().close, Qt::LeftButton);
    // Closing hides the window instead of destroying it, so the pointer is still good here.
    EXPECT_FALSE(editor->isVisible());
    // The close button also writes the chosen template's name to the settings file, where the next
    // start picks it up.
    EXPECT_EQ(h.dataIni().read("编辑框", "编辑框_默认模板"), "甲");
}

TEST_F(PrintEditorTest, SelectionFillsFontControlsNudgesAndReadout) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Item numbers begin at 1, so a number above 0 means that the item was found.
    const int model = itemNumber(*editor, "型号");
    ASSERT_GT(model, 0);
    EXPECT_EQ(item(*editor, "型号").left, 10);
    EXPECT_EQ(item(*editor, "型号").top, 5);

    // Another font on 型号, then select something else and 型号 again.
    editor->selectElement(model);
    // Setting the text from code does not emit textActivated, which Qt keeps for a choice by the
    // user. The test emits it by hand to reach the handler that changes the font.
    editor->controls().fontSize->setCurrentText(QStringLiteral("12"));
    Q_EMIT editor->controls().fontSize->textActivated(QStringLiteral("12"));
    EXPECT_EQ(item(*editor, "型号").font.size, 12);
    editor->selectElement(kQrTag);
    // The page of properties follows the kind of selection: page 3 for the QR code, page 1 for a
    // text item further down.
    EXPECT_EQ(editor->controls().propertyTabs->currentIndex(), 3);
    editor->controls().fontSize->setCurrentText(QStringLiteral("20"));  // no text item selected: nothing changes
    Q_EMIT editor->controls().fontSize->textActivated(QStringLiteral("20"));
    EXPECT_EQ(item(*editor, "型号").font.size, 12);

    // The item's corner is at (10, 5), so (13, 9) lies just inside it.
    QTest::mouseClick(surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(13, 9));
    EXPECT_EQ(editor->selection(), model);
    EXPECT_EQ(editor->controls().propertyTabs->currentIndex(), 1);
    // The control shows the item's own size again and not the 20 chosen while the QR code was
    // selected.
    EXPECT_EQ(editor->controls().fontSize->currentText(), QStringLiteral("12"));
    EXPECT_EQ(editor->controls().fontList->currentText(), QStringLiteral("微软雅黑"));
    EXPECT_FALSE(editor->controls().bold->isChecked());
    EXPECT_TRUE(editor->controls().showTitle->isChecked());

    // One step right and two down, a pixel each: 10 becomes 11 and 5 becomes 7.
    QTest::keyClick(surface(editor), Qt::Key_Right);
    QTest::keyClick(surface(editor), Qt::Key_Down);
    QTest::keyClick(surface(editor), Qt::Key_Down);
    QTest::keyClick(surface(editor), Qt::Key_A);  // no arrow: nothing moves
    EXPECT_EQ(item(*editor, "型号").left, 11);
    EXPECT_EQ(item(*editor, "型号").top, 7);
    // Text items: mark 4 green and disabled, below right of the element.
    const QRect element(item(*editor, "型号").left, item(*editor, "型号").top, item(*editor, "型号").width,
                        item(*editor, "型号").height);
    // Mark 4 touches the bottom right corner from outside. Mark 1 sits outside the top left
    // corner, so its own size is taken off the position.
    EXPECT_EQ(surface(editor)->mark(4)->pos(), element.topLeft() + QPoint(element.width(), element.height()));
    EXPECT_EQ(surface(editor)->mark(1)->pos(), element.topLeft() - QPoint(kMarkSize, kMarkSize));
    EXPECT_FALSE(surface(editor)->resizeMarkEnabled());

    // Dragged to left 100: 100 / 3.78 = 26.45 mm, shown as 26.4.
    const QPoint grip(element.left() + 2, element.top() + 2);
    // The grip is 2 pixels inside the item and the pointer moves by 100 - 11 = 89, so the distance
    // counts and not the place where the item was gripped.
    drag(surface(editor), grip, grip + QPoint(100 - element.left(), 0));
    EXPECT_EQ(item(*editor, "型号").left, 100);
    // The millimetres are cut to one decimal and not rounded: 7 / 3.78 = 1.85 is shown as 1.8.
    EXPECT_EQ(editor->readoutText(), QStringLiteral("[型号] 像素：[ 左=100, 上=7 ] 毫米：[ 左≈26.4, 上≈1.8 ]"));

    // Undo brings it back, redo moves it again.
    QApplication::setActiveWindow(editor);
    // Key shortcuts reach the active window, so the undo keys below depend on this one being
    // active.
    ASSERT_EQ(QApplication::activeWindow(), editor);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(item(*editor, "型号").left, 11);
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(item(*editor, "型号").left, 100);
    for (int step = 0; step < 3; ++step) editor->undoStack().undo();  // the drag and both downward nudges
    // The nudge to the right lies deeper in the undo stack than the three steps taken back, so
    // left stays 11 and does not return to 10.
    EXPECT_EQ(item(*editor, "型号").left, 11);
    EXPECT_EQ(item(*editor, "型号").top, 5);

    // With Shift held the position lands on the pixel of the nearest whole millimetre:
    // 56 px = 14.8 mm -> 15 mm = 56.7 px -> 57; 25 px = 6.6 mm -> 7 mm = 26.46 px -> 26.
    drag(surface(editor), QPoint(13, 9), QPoint(13 + 45, 9 + 20), Qt::ShiftModifier);
    // The drag starts from the position the undo left, (11, 5): 11 + 45 = 56 and 5 + 20 = 25 are
    // the pixels that get snapped.
    EXPECT_EQ(item(*editor, "型号").left, 57);
    EXPECT_EQ(item(*editor, "型号").top, 26);
}

TEST_F(PrintEditorTest, CheckBoxesPlaceAndParkItemsAndTheQrCodeStaysSquare) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const int note = itemNumber(*editor, "备注1");
    ASSERT_GT(note, 0);
    EXPECT_FALSE(item(*editor, "备注1").shown);
    // The grid counts rows from 0 and items from 1, hence the - 1. Changing the check state in
    // code also reports the change, so the editor reacts as it does to a click.
    editor->controls().configGrid->item(note - 1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(item(*editor, "备注1").shown);
    // A shown note gets a fixed starting place and the default font, and becomes the selected
    // item, so it can be moved at once.
    EXPECT_EQ(item(*editor, "备注1").left, 194);
    EXPECT_EQ(item(*editor, "备注1").top, 118);
    EXPECT_EQ(item(*editor, "备注1").font, LabelFont{});
    EXPECT_EQ(editor->selection(), note);
    editor->controls().configGrid->item(note - 1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(item(*editor, "备注1").shown);
    // Unchecking moves the item to the parking place beside the label and turns its title flag on,
    // so the next check mark finds it in a known state.
    EXPECT_EQ(item(*editor, "备注1").left, 680);
    EXPECT_EQ(item(*editor, "备注1").top, 120);
    EXPECT_TRUE(item(*editor, "备注1").showTitle);

    // The QR code (445, 9, 57 x 57 in the default template) dragged by mark 4 to 80 x 60.
    const LabelRect qr = editor->layout().qrRect;
    const LabelRect barcode = editor->layout().barcodeRect;
    EXPECT_EQ(surface(editor)->toolTipAt(QPoint(qr.left + 5, qr.top + 5)), QStringLiteral("如果内容多扫不出来请适当放大"));
    EXPECT_EQ(surface(editor)->toolTipAt(QPoint(barcode.left + 30, barcode.top + 5)),
              QStringLiteral("条形码的高度越高越清晰！"));
    EXPECT_EQ(surface(editor)->toolTipAt(QPoint(13, 9)), QStringLiteral("标签是可以按上下左右进行微调位置哦！"));
    // No item and no code lies at this point, so there is no tip.
    EXPECT_TRUE(surface(editor)->toolTipAt(QPoint(300, 300)).isEmpty());
    QTest::mouseClick(surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(qr.left + 5, qr.top + 5));
    EXPECT_EQ(editor->selection(), kQrTag);
    EXPECT_TRUE(surface(editor)->resizeMarkEnabled());
    // The mark's position is read after the click, because the marks are placed around the
    // selected element.
    const QPoint mark = surface(editor)->mark(4)->pos();
    // From 57 x 57 the pointer moves 23 right and 3 down, which would give 80 x 60. The code must
    // stay square, and the checks expect 80 for both sides.
    drag(surface(editor), mark + QPoint(2, 2), mark + QPoint(2 + 80 - qr.width, 2 + 60 - qr.height));
    EXPECT_EQ(editor->layout().qrRect.width, 80);
    EXPECT_EQ(editor->layout().qrRect.height, 80);
    // The barcode keeps whatever was dragged.
    const LabelRect bar = editor->layout().barcodeRect;
    QTest::mouseClick(surface(editor), Qt::LeftButton, Qt::NoModifier, QPoint(bar.left + 30, bar.top + 5));
    ASSERT_EQ(editor->selection(), kBarcodeTag);
    const QPoint barMark = surface(editor)->mark(4)->pos();
    // 20 pixels narrower and 9 higher in one drag: unlike the QR code, the barcode takes the two
    // changes separately.
    drag(surface(editor), barMark + QPoint(1, 1), barMark + QPoint(1 - 20, 1 + 9));
    EXPECT_EQ(editor->layout().barcodeRect.width, bar.width - 20);
    EXPECT_EQ(editor->layout().barcodeRect.height, bar.height + 9);

    // Resetting the codes puts them back in place but leaves the size: the QR code is still 80
    // wide.
    QTest::mouseClick(editor->controls().resetCodes, Qt::LeftButton);
    EXPECT_EQ(editor->layout().qrRect.left, 360);
    EXPECT_EQ(editor->layout().barcodeRect.top, 0);
    EXPECT_EQ(editor->layout().qrRect.width, 80);
}

// Dark pixels of a picture inside a rectangle.
int darkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    // QRect's bottom and right are the last pixels inside the rectangle, hence <=. The area may
    // reach past the lower and right edges of the image, where the rest is skipped, but has to
    // start inside it.
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            // Darker than mid-grey counts as ink, which leaves out the pale edge pixels of
            // smoothed text.
            if (qGray(image.pixel(x, y)) < 128) ++dark;
        }
    }
    return dark;
}

// Design pixels (3.78 a millimetre) as dots of the preview picture at dpi.
QRect previewDots(const QRect& pixels, int dpi) {
    // Goes through tenths of a millimetre, the unit the label size is converted from as well. For
    // example, 189 pixels are 50 mm or 500 tenths, about 591 dots at 300 dpi.
    const auto dots = [dpi](int px) { return tenthsToDots(pixelsToTenths(px), dpi); };
    // Position and size are converted separately and rounded separately, so an edge can be a dot
    // away from the exact place. The areas checked below leave room for that.
    return QRect(dots(pixels.left()), dots(pixels.top()), dots(pixels.width()), dots(pixels.height()));
}

TEST_F(PrintEditorTest, PreviewIsThePrintedPictureAndIsNotRedrawnWhileDragging) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    // Lets the pending layout work run, so the sizes read below are final.
    QApplication::processEvents();
    // 50 x 30 mm at the printer's dots, shown whole ("适合") in its scrolling room.
    const int dpi = editor->targetDpi();
    ASSERT_EQ(editor->previewImage().size(), QSize(tenthsToDots(500, dpi), tenthsToDots(300, dpi)));
    // In the fitting view the picture is scaled down for display, while previewImage keeps the
    // full number of printer dots.
    EXPECT_LE(c.preview->width(), c.previewArea->viewport()->width());
    EXPECT_GT(darkPixels(editor->previewImage(), previewDots(QRect(10, 5, 60, 12), dpi)), 0);  // 型号:型号

    // A drag moves the item on the surface; the preview follows when the button is let go.
    const qint64 before = c.preview->pixmap().cacheKey();
    // Sends single mouse events in place of the drag helper, because the checks have to run
    // between the last move and the release.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), c.surface->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(c.surface, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(13, 9), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(63, 59), Qt::LeftButton);
    // The pointer went from (13, 9) to (63, 59), 50 pixels each way, so the item moves from left
    // 10 to 60 and from top 5 to 55.
    EXPECT_EQ(item(*editor, "型号").left, 60);
    EXPECT_TRUE(c.surface->dragging());
    // A pixmap's cache key changes when its content is replaced, so an equal key means that the
    // preview was not redrawn.
    EXPECT_EQ(c.preview->pixmap().cacheKey(), before);
    send(QEvent::MouseButtonRelease, QPoint(63, 59), Qt::NoButton);
    EXPECT_NE(c.preview->pixmap().cacheKey(), before);
    const QImage moved = editor->previewImage();
    // The area stops at x = 50, short of the item's new left edge at 60, so leftover ink here
    // could only be the old picture.
    EXPECT_EQ(darkPixels(moved, previewDots(QRect(10, 5, 40, 12), dpi)), 0);
    EXPECT_GT(darkPixels(moved, previewDots(QRect(60, 55, 60, 12), dpi)), 0);

    // Hidden items are never on the label, not even where a large label reaches their parking
    // place (680, 120).
    c.labelWidth->setText(QStringLiteral("190"));
    // 190 x 40 mm are about 718 x 151 pixels, large enough to take in the parking place at (680,
    // 120).
    c.labelHeight->setText(QStringLiteral("40"));
    ASSERT_EQ(editor->previewImage().size(), QSize(tenthsToDots(1900, dpi), tenthsToDots(400, dpi)));
    // The 40 pixels from 680 run slightly past the label's edge at 718, and darkPixels leaves that
    // rest out.
    EXPECT_EQ(darkPixels(editor->previewImage(), previewDots(QRect(kParkedLeft, kParkedTop, 40, 12), dpi)), 0);
}

TEST_F(PrintEditorTest, UndoAndRedoCoverFontsFlagsResizesAndTheOutlineFollowsTheSize) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    const int model = itemNumber(*editor, "型号");
    editor->selectElement(model);
    c.fontSize->setCurrentText(QStringLiteral("14"));
    Q_EMIT c.fontSize->textActivated(QStringLiteral("14"));
    // click() is used because it toggles the button and also emits clicked, as a real press does.
    c.bold->click();
    c.showTitle->click();  // off: the value alone
    ASSERT_EQ(item(*editor, "型号").font.size, 14);
    ASSERT_TRUE(item(*editor, "型号").font.bold);
    ASSERT_FALSE(item(*editor, "型号").showTitle);
    const LabelRect bar = editor->layout().barcodeRect;
    QTest::mouseClick(c.surface, Qt::LeftButton, Qt::NoModifier, QPoint(bar.left + 30, bar.top + 5));
    ASSERT_EQ(editor->selection(), kBarcodeTag);
    const QPoint mark = c.surface->mark(4)->pos();
    // The drag goes from (1, 1) to (11, 6) inside the mark: 10 wider and 5 higher.
    drag(c.surface, mark + QPoint(1, 1), mark + QPoint(11, 6));
    ASSERT_EQ(editor->layout().barcodeRect.width, bar.width + 10);

    QUndoStack& undo = editor->undoStack();
    // The stack now holds font size, bold, title flag and resize, in that order. They come back
    // newest first, and each check looks at the one step just undone.
    undo.undo();
    EXPECT_EQ(editor->layout().barcodeRect, bar);
    undo.undo();
    EXPECT_TRUE(item(*editor, "型号").showTitle);
    // The text is rebuilt along with the flag: with the title on it reads title and value again.
    EXPECT_EQ(item(*editor, "型号").text, "型号:型号");
    undo.undo();
    EXPECT_FALSE(item(*editor, "型号").font.bold);
    undo.undo();
    // 8 is the size the item had in the template, before the 14.
    EXPECT_EQ(item(*editor, "型号").font.size, 8);
    // Four redos match the four undos, so all the changes stand again.
    for (int step = 0; step < 4; ++step) undo.redo();
    EXPECT_EQ(item(*editor, "型号").font.size, 14);
    EXPECT_TRUE(item(*editor, "型号").font.bold);
    EXPECT_FALSE(item(*editor, "型号").showTitle);
    EXPECT_EQ(editor->layout().barcodeRect.width, bar.width + 10);

    // The outline: the right edge at W x 3.78 + 1 reaching 10 pixels below the label, the
    // bottom edge at H x 3.78 + 1 reaching 10 pixels right of it.
    const auto outlineAt = [&](int x, int y) { return qGray(c.surface->grab().toImage().pixel(x, y)) < 128; };
    EXPECT_TRUE(outlineAt(190, 120));  // 50 mm: 189 + 1
    // x = 196 is 6 pixels right of the label's edge at 190, within the 10 pixels by which the
    // bottom line overhangs. Out there the line cannot be mistaken for something on the label.
    EXPECT_TRUE(outlineAt(196, 114));  // 30 mm: 113.4 + 1
    // 227 is where the right edge will be at 60 mm, so it has to be blank first for the later
    // check to mean anything.
    EXPECT_FALSE(outlineAt(227, 120));
    c.labelWidth->setText(QStringLiteral("60"));
    // The old line has to go when the label is widened, and not just the new one appear.
    EXPECT_FALSE(outlineAt(190, 120));
    EXPECT_TRUE(outlineAt(227, 120));  // 60 mm: 226.8 + 1
}

TEST_F(PrintEditorTest, FitsA1366x768ScreenWithTheSurfaceScrolling) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->size(), QSize(kEditorWidth, kEditorHeight));
    EXPECT_LE(editor->minimumSizeHint().width(), 1366);
    // A minimum size above the screen would keep the window from being fitted to it, so the hint
    // is checked as well as the opening size.
    EXPECT_LE(editor->minimumSizeHint().height(), 768 - 60);  // room for a task bar and the title
    editor->resize(1000, 600);
    QApplication::processEvents();
    // Had some widget demanded more room, Qt would have kept the window larger than asked.
    EXPECT_EQ(editor->size(), QSize(1000, 600));
    QScrollArea* area = editor->controls().surfaceArea;
    // A maximum above 0 means that the surface is larger than its view: it scrolls and is not
    // squeezed.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PrintEditorTest, EditModeTemplatesAndTheirMessages) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    EXPECT_FALSE(c.addTemplate->isVisible());
    QTest::mouseClick(c.editMode, Qt::LeftButton);
    EXPECT_TRUE(c.addTemplate->isVisible());
    EXPECT_TRUE(c.deleteTemplate->isVisible());
    EXPECT_FALSE(c.editModeHint->isVisible());
    // The caption names the mode that the next press leads to.
    EXPECT_EQ(c.editMode->text(), QStringLiteral("信息展示"));
    EXPECT_EQ(c.innerTabs->currentIndex(), 1);

    // "示例模板" and "默认模板" (written on the first start) and "甲".
    ASSERT_EQ(c.templates->count(), 3);
    // The name for the new template is answered in advance. "甲" exists already, so the addition is
    // refused and the count stays 3.
    MessageBoxes::setNextInput(QStringLiteral("甲"));
    QTest::mouseClick(c.addTemplate, Qt::LeftButton);
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("您输入的【甲】模板名称重复,请重新添加！")), 1);
    EXPECT_EQ(c.templates->count(), 3);

    QTest::mouseClick(c.deleteTemplate, Qt::LeftButton);  // deletes the current one, "甲"
    EXPECT_EQ(c.templates->count(), 2);
    // Deleting a template removes its file too; otherwise it would be back in the list on the next
    // start.
    EXPECT_FALSE(std::filesystem::exists(h.files().templateFolder() / pathFromUtf8("甲.ini")));
    QTest::mouseClick(c.deleteTemplate, Qt::LeftButton);  // then the first, now current
    EXPECT_EQ(c.templates->count(), 1);
    // With one template left the deletion is refused with a message and the count stays 1.
    QTest::mouseClick(c.deleteTemplate, Qt::LeftButton);
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("请至少留一个模板")), 1);
    EXPECT_EQ(c.templates->count(), 1);

    // The second press leaves edit mode: the template buttons disappear and the hint is visible
    // again.
    QTest::mouseClick(c.editMode, Qt::LeftButton);
    EXPECT_FALSE(c.addTemplate->isVisible());
    EXPECT_TRUE(c.editModeHint->isVisible());
}

TEST_F(PrintEditorTest, SettingsAndPrinterChoiceComeBackAndTheSystemDefaultStays) {
    // Read before the editor opens and compared twice below: choosing a printer in the editor must
    // leave the system's default alone.
    const QString systemDefault = systemDefaultPrinterName();
    {
        // The block keeps the pointers into the first window from being used after that window is
        // closed.
        PrintEditorWindow* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        const PrintEditorControls& c = editor->controls();
        // Without a default printer on the system the choice falls to PDF output, so the test runs
        // on machines with and without one.
        EXPECT_EQ(c.printer->currentText(), systemDefault.isEmpty() ? QString::fromUtf8(kPdfPrinterChoice) : systemDefault);
        // Quotation marks inside the text check that the settings file returns them unchanged.
        c.notes[0]->setText(QStringLiteral("第二行 \"引\""));
        c.labelWidth->setText(QStringLiteral("60"));
        c.landscape->setChecked(true);
        c.clearNotes[2]->setChecked(true);
        // One press to the right adds 1 to the horizontal offset and one press up takes 1 off the
        // vertical one: the later checks read "1" and "-1".
        QTest::mouseClick(c.offsetRight, Qt::LeftButton);
        QTest::mouseClick(c.offsetUp, Qt::LeftButton);
        c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
        EXPECT_EQ(systemDefaultPrinterName(), systemDefault);
        // The settings have to be saved at this point, before the window is closed and built anew.
        QTest::mouseClick(c.close, Qt::LeftButton);
    }
    h.closeWindow();
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    EXPECT_EQ(c.notes[0]->text(), QStringLiteral("第二行 \"引\""));
    EXPECT_EQ(c.labelWidth->text(), QStringLiteral("60"));
    EXPECT_TRUE(c.landscape->isChecked());
    // Bringing landscape back has to clear portrait, as the two exclude each other.
    EXPECT_FALSE(c.portrait->isChecked());
    EXPECT_TRUE(c.clearNotes[2]->isChecked());
    EXPECT_EQ(c.offsetX->text(), QStringLiteral("1"));
    EXPECT_EQ(c.offsetY->text(), QStringLiteral("-1"));
    EXPECT_EQ(c.templates->currentText(), QStringLiteral("甲"));
    EXPECT_EQ(c.printer->currentText(), QString::fromUtf8(kPdfPrinterChoice));
    // The restored width must also have reached the design surface, not just the text box.
    EXPECT_EQ(surface(editor)->labelWidthMm(), 60);
    EXPECT_EQ(systemDefaultPrinterName(), systemDefault);
}

// Types text as an input method commits it (Chinese is not typed key by key).
void typeText(QWidget* widget, const QString& text) {
    // The committed text goes in at the cursor, so a caller who wants to replace the content
    // clears the box first.
    widget->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once, so the widget has taken the text when this function returns.
    QApplication::sendEvent(widget, &event);
}

// Prints the current label ("打印标签") through "打印到PDF" into `pdf`.
void printLabelToPdf(PrintEditorWindow& editor, const std::filesystem::path& pdf) {
    const PrintEditorControls& c = editor.controls();
    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
    // Answers the save dialog with the wanted path. The lambda refers to `pdf`, which is fine
    // because the dialog comes up during the click below and the script is removed before
    // returning.
    SaveFileDialog::setScript([&](const SaveFileRequest&) { return std::optional<QString>(pathToQString(pdf)); });
    QTest::mouseClick(c.print, Qt::LeftButton);
    SaveFileDialog::setScript({});
}

TEST_F(PrintEditorTest, CodesFollowTheirContentAndAnEmptyOrUnencodableCodeIsNeverPrinted) {
    // The login is done by hand here so that the hidden editor can be examined before openEditor
    // gives it label data.
    h.startAndLogIn();
    PrintEditorWindow* created = h.window().printEditor();
    ASSERT_NE(created, nullptr);
    // Before any label data the codes are empty: no stand-in content a scanner would read.
    EXPECT_EQ(created->codeTexts().barcode, "");
    PrintEditorWindow* editor = openEditor();  // title label data, then the template 甲
    // Opening shows the window made at login and does not build a second one.
    ASSERT_EQ(editor, created);
    const PrintEditorControls& c = editor->controls();
    ASSERT_EQ(c.barcodeContent->text(), QStringLiteral("序列号"));
    ASSERT_EQ(c.qrContent->text(), QStringLiteral("序列号,IMEI,型号,颜色,容量"));
    // Title data: every column's value is its title.
    EXPECT_EQ(editor->codeTexts().barcode, "序列号");
    // The code shown must equal the text built from the layout, so the preview and the layout
    // cannot drift apart.
    EXPECT_EQ(editor->codeTexts().qr, qrContentText(editor->layout()));

    // The codes follow their content boxes as they are typed.
    c.barcodeContent->clear();
    // The box was cleared just before, so the field name typed here is its whole content.
    typeText(c.barcodeContent, QStringLiteral("型号"));
    EXPECT_EQ(editor->layout().barcodeContent, "型号");
    EXPECT_EQ(editor->codeTexts().barcode, "型号");
    // The symbol button adds the comma, takes the focus back to the box and puts the cursor at the
    // end, so the operator can type the next field straight away.
    QTest::mouseClick(c.qrSymbol, Qt::LeftButton);
    EXPECT_EQ(c.qrContent->text(), QStringLiteral("序列号,IMEI,型号,颜色,容量,"));
    EXPECT_EQ(editor->focusWidget(), c.qrContent);
    EXPECT_EQ(c.qrContent->cursorPosition(), c.qrContent->text().size());
    c.notes[0]->setText(QStringLiteral("N1"));
    // A field name in the box stands for that field's value: note 1 holds "N1", so the code gains
    // a last line "N1".
    typeText(c.qrContent, QStringLiteral("备注1"));
    EXPECT_EQ(editor->layout().qrContent, "序列号,IMEI,型号,颜色,容量,备注1");
    // Every value ends with a carriage return and line feed, the last one included.
    EXPECT_TRUE(editor->codeTexts().qr.ends_with("\r\nN1\r\n")) << editor->codeTexts().qr;

    // A Chinese barcode ("型号", the title) is refused before anything prints: no file at all.
    c.labelWidth->setText(QStringLiteral("150"));  // the QR code at 445 px lies on the label
    TempDir out;
    // Emptied so that the last recorded box below is the one from this print.
    MessageBoxes::clear();
    MessageBoxes::setScripted(true);
    printLabelToPdf(*editor, out / "refused.pdf");
    EXPECT_FALSE(std::filesystem::exists(out / "refused.pdf"));
    ASSERT_FALSE(MessageBoxes::shown().empty());
    // Code 128 has no Chinese characters, and the message names the symbology so that the operator
    // knows what the content must fit.
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(QStringLiteral("Code 128")))
        << MessageBoxes::shown().back().text.toStdString();

    // An ASCII field prints, and what prints is what the codes show.
    c.barcodeContent->setText(QStringLiteral("-IMEI/SN-"));
    // At 150 mm the label is 567 pixels wide, so the QR code from 445 to 502 lies on it and can be
    // scanned from the page.
    printLabelToPdf(*editor, out / "label.pdf");
    // Turns the page into a picture at 300 dpi. With -singlefile the name gets no page number, so
    // the result is label.png.
    ASSERT_TRUE(runCommand("pdftoppm -r 300 -png -singlefile '" + (out / "label.pdf").string() + "' '" +
                           (out / "label").string() + "'"));
    // When nothing can be decoded the text becomes "?", so the comparison fails and says so, where
    // reading an empty optional would not.
    EXPECT_EQ(decodeSingleCode(out / "label.png", CodeKind::Code128).value_or("?"), "-IMEI/SN-");
    EXPECT_EQ(decodeSingleCode(out / "label.png", CodeKind::Qr).value_or("?"), editor->codeTexts().qr);
    EXPECT_TRUE(MessageBoxes::shown().back().text.startsWith(QStringLiteral("已打印 1 张：")));

    // Choosing a template loads its contents, and the codes follow them.
    Q_EMIT c.templates->textActivated(QStringLiteral("甲"));
    // The template's own content replaces the typed text, in the box and in the code.
    EXPECT_EQ(c.barcodeContent->text(), QStringLiteral("序列号"));
    EXPECT_EQ(editor->codeTexts().barcode, "序列号");
}

TEST_F(PrintEditorTest, PrintCheckedRowsPrintsOneLabelPerFinishedRowThroughPdf) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // Returns the table rows that should print, in page order. The unfinished row is checked too
    // but must not get a label.
    const std::vector<int> printedRows = checkThreeFinishedRowsAndOneUnfinished(h);
    ASSERT_EQ(printedRows.size(), 3u);
    const PrintEditorControls& c = editor->controls();
    placeQrAndNote(*editor, QStringLiteral("NOTEONE"));

    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
    TempDir out;
    const std::filesystem::path pdf = out / "labels.pdf";
    SaveFileDialog::setScript([&](const SaveFileRequest&) { return std::optional<QString>(pathToQString(pdf)); });
    QAction* print = printCheckedAction(h);
    ASSERT_NE(print, nullptr);
    // The print action has to be the first entry of the grid's menu.
    EXPECT_EQ(h.window().gridMenu().menu()->actions().first(), print);
    print->trigger();
    SaveFileDialog::setScript({});
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // The pattern covers the whole line, so 30 pages would not pass for 3.
    ASSERT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q '^Pages: *3$'"));
    // The first label used up the note, so the box is empty after the batch and the loop below
    // expects "NOTEONE" on page 1 alone.
    EXPECT_TRUE(c.notes[0]->text().isEmpty());

    for (int page = 1; page <= 3; ++page) {
        const std::string text = out.path().string() + "/page.txt";
        // Takes the text of one page at a time, overwriting the same file on each round.
        ASSERT_TRUE(runCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                               pdf.string() + "' '" + text + "'"));
        const std::string pageText = readFileBytes(text);
        EXPECT_EQ(pageText.find("NOTEONE") != std::string::npos, page == 1) << page << ": " << pageText;
    }
    // The codes have to scan at the coarser resolution as well as at the finer one.
    for (const int dpi : {203, 300}) {
        const std::string prefix = (out / ("p" + std::to_string(dpi))).string();
        ASSERT_TRUE(runCommand("pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" + prefix + "'"));
        for (int page = 1; page <= 3; ++page) {
            const int row = printedRows[static_cast<std::size_t>(page - 1)];
            // pdftoppm adds the page number to the prefix, so page 2 at 203 dpi is p203-2.png.
            const std::filesystem::path png = prefix + "-" + std::to_string(page) + ".png";
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Code128).value_or("?"), expectedBarcode(h, row))
                << dpi << " row " << row;
            EXPECT_EQ(decodeSingleCode(png, CodeKind::Qr).value_or("?"), expectedQr(h, row)) << dpi << " row " << row;
        }
    }
}

TEST_F(PrintEditorTest, CancellingBetweenLabelsKeepsThePrintedOnesAndStops) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const std::vector<int> rows = checkThreeFinishedRowsAndOneUnfinished(h);
    ASSERT_EQ(rows.size(), 3u);
    const PrintEditorControls& c = editor->controls();
    placeQrAndNote(*editor, QStringLiteral("FIRST"));
    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));

    // When the first label has been printed (its note cleared), the operator types the next
    // note and presses 取消 on the progress dialog.
    bool cancelled = false;
    // Clearing the note is the sign that a label is done, so this runs in the middle of
    // printCheckedRows, between two labels.
    const QMetaObject::Connection hook = QObject::connect(c.notes[0], &QLineEdit::textChanged, [&](const QString& text) {
        // The slot changes the text itself, which calls it again at once. The flag and the check
        // for empty text make it act a single time.
        if (cancelled || !text.isEmpty()) return;
        cancelled = true;
        auto* progress = editor->findChild<QProgressDialog*>();
        // An ASSERT inside the lambda leaves just the lambda; the batch would go on and the checks
        // after it would fail.
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->value(), 0);  // between the first label and the second
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        // The press is made while the batch is running. It takes effect before the next label
        // starts, so the first one stays whole.
        QTest::mouseClick(cancel, Qt::LeftButton);
        c.notes[0]->setText(QStringLiteral("SECOND"));
    });
    TempDir out;
    const std::filesystem::path pdf = out / "labels.pdf";
    SaveFileDialog::setScript([&](const SaveFileRequest&) { return std::optional<QString>(pathToQString(pdf)); });
    const std::size_t messages = MessageBoxes::shown().size();
    // The return value counts labels printed, so a batch cancelled after the first gives 1 and not
    // 3.
    EXPECT_EQ(editor->printCheckedRows(), 1);
    SaveFileDialog::setScript({});
    // The lambda refers to variables of this test, while the note box belongs to the fixture's
    // window, which lives longer. Without this line a later change would reach variables that are
    // gone.
    QObject::disconnect(hook);
    EXPECT_TRUE(cancelled);
    // A cancel is no failure: the one message says where the printed label went.
    ASSERT_EQ(MessageBoxes::shown().size(), messages + 1);
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("已打印 1 张：") + pathToQString(pdf));
    // The printed label stays, the others were not printed, and only it cleared its note.
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q '^Pages: *1$'"));
    EXPECT_TRUE(runCommand("pdftotext '" + pdf.string() + "' - | grep -q FIRST"));
    // The note typed for the second label survives, since that label was not printed and a note is
    // cleared by printing.
    EXPECT_EQ(c.notes[0]->text(), QStringLiteral("SECOND"));
    ASSERT_TRUE(runCommand("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + (out / "p").string() + "'"));
    EXPECT_EQ(decodeSingleCode(out / "p.png", CodeKind::Qr).value_or("?"), expectedQr(h, rows[0]));
    // findChild also finds hidden dialogs, so null means that the progress dialog was destroyed.
    EXPECT_EQ(editor->findChild<QProgressDialog*>(), nullptr);
}

TEST_F(PrintEditorTest, AnOutputThatFailsIsReportedOnceAndStopsTheBatch) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.importText(QStringLiteral("356796486317319\n356796486317327\nF2LXK0ABHG7K"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    QTest::mouseClick(h.button("超级按钮11"), Qt::LeftButton);
    h.window().gridMenu().setAllChecked(true);
    const PrintEditorControls& c = editor->controls();
    c.notes[0]->setText(QStringLiteral("keep"));
    // With clearing switched on, a printed label would empty the note. That is what makes the
    // unchanged "keep" below proof that nothing was printed.
    c.clearNotes[0]->setChecked(true);
    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
    TempDir out;
    const std::filesystem::path pdf = out / "missing-folder" / "labels.pdf";  // cannot be written
    SaveFileDialog::setScript([&](const SaveFileRequest&) { return std::optional<QString>(pathToQString(pdf)); });
    const std::size_t before = MessageBoxes::shown().size();
    // No label reached the file, so the count is 0 although several rows were checked.
    EXPECT_EQ(editor->printCheckedRows(), 0);
    SaveFileDialog::setScript({});
    ASSERT_EQ(MessageBoxes::shown().size(), before + 1);  // one message for the whole batch
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(QStringLiteral("其余标签没有打印")));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(c.notes[0]->text(), QStringLiteral("keep"));  // nothing printed, nothing cleared

    // A printer name that the system does not know.
    LabelOutput output(QStringLiteral("no-such-printer-tarvo"), 300);
    LabelPrintPlan plan;
    // An empty plan will do here, because the failure comes from the unknown printer and not from
    // the label.
    EXPECT_FALSE(output.print(plan));
    EXPECT_TRUE(output.error().contains(QStringLiteral("no-such-printer-tarvo")));
    // After a failure a second attempt fails too, and the count of printed labels stays 0.
    EXPECT_FALSE(output.print(plan));
    EXPECT_EQ(output.printed(), 0);
}

TEST_F(PrintEditorTest, LabelSizeIsCheckedAsTypedAndTheWindowNeverGrows) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    QApplication::processEvents();
    // Both sizes are kept for comparison: no input in the table below may change the window, and a
    // refused one may not change the preview.
    const QSize windowSize = editor->size();
    const QSize previewSize = editor->previewImage().size();
    struct Case {
        QString width;
        const char* message;  // nullptr: accepted
    };
    // The accepted width comes last, because it changes the preview, and the refused ones are
    // compared with the preview as it was at the start.
    const Case cases[] = {{QStringLiteral("100000"), "1 到 1000 毫米之间"},
                          {QStringLiteral("0"), "1 到 1000 毫米之间"},
                          {QStringLiteral("abc"), "请填写数字"},
                          {QStringLiteral("1000"), nullptr}};
    for (const Case& test : cases) {
        c.labelWidth->setText(test.width);
        QApplication::processEvents();
        // isVisibleTo asks whether the message would show inside the editor, whatever the state of
        // the windows above it.
        EXPECT_EQ(c.sizeMessage->isVisibleTo(editor), test.message != nullptr) << test.width.toStdString();
        if (test.message) {
            EXPECT_TRUE(c.sizeMessage->text().contains(QString::fromUtf8(test.message))) << c.sizeMessage->text().toStdString();
            EXPECT_EQ(editor->previewImage().size(), previewSize);  // the last printable size stays
        }
        // A label 1000 mm wide has to be scaled or scrolled within the window, not make it larger.
        EXPECT_EQ(editor->size(), windowSize) << test.width.toStdString();
    }
    // Printing a refused size says so before any file dialog.
    c.labelWidth->setText(QStringLiteral("100000"));
    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
    // Stays false unless the save dialog is requested, which must not happen for a refused size.
    bool asked = false;
    SaveFileDialog::setScript([&](const SaveFileRequest&) {
        asked = true;
        // An empty answer stands for a cancelled dialog, so the test goes on and reports even if
        // the dialog is requested.
        return std::optional<QString>();
    });
    MessageBoxes::clear();
    MessageBoxes::setScripted(true);
    QTest::mouseClick(c.print, Qt::LeftButton);
    SaveFileDialog::setScript({});
    EXPECT_FALSE(asked);
    ASSERT_FALSE(MessageBoxes::shown().empty());
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(QStringLiteral("1 到 1000 毫米之间")));
}

TEST_F(PrintEditorTest, PreviewZoomsAndScrollsAndShowsTheTurnedPage) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    c.labelWidth->setText(QStringLiteral("100"));
    c.labelHeight->setText(QStringLiteral("150"));
    QApplication::processEvents();
    const int dpi = editor->targetDpi();
    // 100 x 150 mm are given as 1000 x 1500 tenths, whatever the dots per inch of the chosen
    // printer.
    EXPECT_EQ(editor->previewImage().size(), QSize(tenthsToDots(1000, dpi), tenthsToDots(1500, dpi)));
    // Fit: the whole label in the preview's room.
    c.zoomFit->click();
    const QSize room = c.previewArea->viewport()->size();
    EXPECT_LE(c.preview->width(), room.width());
    EXPECT_LE(c.preview->height(), room.height());
    // 100 %: millimetres as the designer shows them (3.78 pixels a millimetre).
    c.zoomActual->click();
    // 100 mm x 3.78 = 378 pixels; the margin of 2 allows for rounding.
    EXPECT_NEAR(c.preview->width(), 378, 2);
    EXPECT_EQ(c.zoomText->text(), QStringLiteral("100%"));
    // At this scale the label is 567 pixels high, more than the preview has room for.
    EXPECT_GT(c.previewArea->verticalScrollBar()->maximum(), 0);
    c.zoomIn->click();
    EXPECT_NEAR(c.preview->width(), 378 * 1.25, 2);
    c.zoomOut->click();
    c.zoomOut->click();
    // One step in and two out end a single step below 100 %: 378 / 1.25 = 302.4.
    EXPECT_NEAR(c.preview->width(), 378 / 1.25, 2);
    // Landscape: the preview is the turned page.
    c.landscape->setChecked(true);
    // Turning the page swaps width and height in the picture, while the label keeps its measures.
    EXPECT_EQ(editor->previewImage().size(), QSize(tenthsToDots(1500, dpi), tenthsToDots(1000, dpi)));
}

TEST_F(PrintEditorTest, LabelsWithProblemsAreListedAndTheOthersPrinted) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const std::vector<int> rows = checkThreeFinishedRowsAndOneUnfinished(h);
    ASSERT_EQ(rows.size(), 3u);
    const PrintEditorControls& c = editor->controls();
    placeQrAndNote(*editor, QStringLiteral("N"));
    // The second row has no serial number: its barcode would be empty.
    const std::vector<std::string> titles = h.header();
    // The column is looked up by its title, so the test does not depend on the order of the
    // columns.
    const int serialColumn = static_cast<int>(std::find(titles.begin(), titles.end(), "序列号") - titles.begin());
    // Empties the barcode's source in the middle row, so a good label lies on either side of the
    // bad one.
    h.window().state().results.edit([&](ResultTable& table) { table.setCellText(rows[1], serialColumn, ""); });
    c.printer->setCurrentIndex(c.printer->findText(QString::fromUtf8(kPdfPrinterChoice)));
    TempDir out;
    const std::filesystem::path pdf = out / "labels.pdf";
    QString proposed;
    SaveFileDialog::setScript([&](const SaveFileRequest& request) {
        // Notes the proposed file name, which is checked after the printing.
        proposed = request.fileName;
        return std::optional<QString>(pathToQString(pdf));
    });

    // Cancelled at the list: nothing is printed.
    MessageBoxes::clear();
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    printCheckedAction(h)->trigger();
    // The list of problems is the only box: after No there is neither a save dialog's message nor
    // a report of printed labels.
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    const QString list = MessageBoxes::shown().front().text;
    // The row is named by its number in the table, not by its place among the checked rows.
    EXPECT_TRUE(list.contains(QStringLiteral("第%1行：条形码内容为空").arg(rows[1]))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("要打印这 2 张吗"))) << list.toStdString();
    EXPECT_FALSE(std::filesystem::exists(pdf));

    // Printing the others: two pages, each scanning as its row's serial number.
    MessageBoxes::clear();
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    // The same action again with Yes. The row is still faulty, so the list is shown once more
    // before the remaining two are printed.
    printCheckedAction(h)->trigger();
    SaveFileDialog::setScript({});
    ASSERT_TRUE(runCommand("pdfinfo '" + pdf.string() + "' | grep -q '^Pages: *2$'"));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("标签")) && proposed.endsWith(QStringLiteral(".pdf")) &&
                proposed.contains(QStringLiteral("年")))
        << proposed.toStdString();
    ASSERT_FALSE(MessageBoxes::shown().empty());
    EXPECT_EQ(MessageBoxes::shown().back().text, QStringLiteral("已打印 2 张：") + pathToQString(pdf));
    const std::string prefix = (out / "p").string();
    ASSERT_TRUE(runCommand("pdftoppm -r 300 -png '" + pdf.string() + "' '" + prefix + "'"));
    // Page 2 belongs to the third row, since the second one was left out.
    const int printedRows[] = {rows[0], rows[2]};
    for (int page = 1; page <= 2; ++page) {
        const std::filesystem::path png = prefix + "-" + std::to_string(page) + ".png";
        const std::string code = decodeSingleCode(png, CodeKind::Code128).value_or("?");
        EXPECT_EQ(code, expectedBarcode(h, printedRows[page - 1])) << page;
        // The code must come from the row's data; a fixed sample number would scan just as well
        // but be wrong.
        EXPECT_NE(code, "123456789");
    }
}

TEST_F(PrintEditorTest, AFirstStartOffersAReadyExampleAndARestartKeepsATemplateSelected) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    // Both templates must be offered from the first start, so the index is 0 or above and not the
    // -1 of a failed search.
    EXPECT_GE(c.templates->findText(QString::fromUtf8(kDefaultTemplateName.data())), 0);
    EXPECT_GE(c.templates->findText(QString::fromUtf8(kExampleTemplateName.data())), 0);
    EXPECT_TRUE(std::filesystem::exists(h.files().templateFolder() / "示例模板.ini"));
    // The example fits a 50 × 30 mm label: both codes and three texts on it.
    Q_EMIT c.templates->textActivated(QStringLiteral("示例模板"));
    const LabelPrintPlan plan = editor->printPlan();
    EXPECT_TRUE(plan.barcode.has_value());
    EXPECT_TRUE(plan.qr.has_value());
    // The plan lists here what would not fit on the label, so an empty list means that both codes
    // and the texts lie within its edges.
    EXPECT_TRUE(plan.outside.empty());
    // A restart without "关闭" remembers no template: one is selected all the same.
    h.closeWindow();
    // The window was built anew, so the pointer is fetched again. `c` still refers to the old
    // window's controls and is not used from here on.
    editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->controls().templates->currentText().isEmpty());
}

TEST_F(PrintEditorTest, TheDesignSurfaceZoomsAndTheMouseFollows) {
    PrintEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const PrintEditorControls& c = editor->controls();
    // The size at zoom 1, against which the zoomed sizes and the return to 100 % are measured.
    const QSize base = c.surface->size();
    c.designIn->click();
    EXPECT_DOUBLE_EQ(c.surface->zoom(), 1.25);
    EXPECT_NEAR(c.surface->width(), base.width() * 1.25, 1);
    EXPECT_NEAR(c.topRuler->width(), c.surface->width(), 1);  // the rulers follow
    // A click on the zoomed item selects it; a drag moves it by the design pixels it covered.
    const LabelItem& model = item(*editor, "型号");
    // A point 3 pixels inside the item, multiplied by the zoom, because the mouse works in widget
    // pixels. At left 10 that is 13 × 1.25 = 16.25, so 16.
    const QPoint at(static_cast<int>((model.left + 3) * 1.25), static_cast<int>((model.top + 3) * 1.25));
    // Copied before the drag, since `model` refers to the live item and changes with it.
    const int left = model.left;
    drag(c.surface, at, at + QPoint(25, 0));
    EXPECT_EQ(editor->selection(), itemNumber(*editor, "型号"));
    // 25 widget pixels at zoom 1.25 are 20 design pixels.
    EXPECT_EQ(item(*editor, "型号").left, left + 20);
    // "适合" shows a 100 × 150 mm label whole.
    c.labelWidth->setText(QStringLiteral("100"));
    c.labelHeight->setText(QStringLiteral("150"));
    c.designFit->click();
    const QSize room = c.surfaceArea->viewport()->size();
    // 150 mm are 567 design pixels, so the fitting zoom has to bring that height down to the room
    // in view.
    EXPECT_LE(150 * kPixelsPerMm * c.surface->zoom(), room.height());
    c.designActual->click();
    // Back at 100 % the surface has its first size again, although the label has been enlarged
    // since.
    EXPECT_EQ(c.surface->size(), base);
}

}  // namespace
}  // namespace tarvo::test
