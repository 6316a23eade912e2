#pragma once
// Shared by the print editor's tests (PDF output and a real CUPS queue): the editor opened after
// the login, mouse drags on the design surface, items by name, and a results table with three
// finished rows and one unfinished row checked, ready for "打印选中".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTableWidget>
#include <QMouseEvent>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/gui/main/grid_context_menu.h"
#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "gui_harness.h"

namespace tarvo::test {

// Presses the left button at `from`, moves to `to` and releases, with the modifiers held.
inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

inline int itemNumber(const PrintEditorWindow& editor, const std::string& name) {
    const auto& items = editor.layout().items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

inline const LabelItem& item(const PrintEditorWindow& editor, const std::string& name) {
    return editor.layout().items.at(static_cast<std::size_t>(itemNumber(editor, name) - 1));
}

// Logs in, picks service 9, shows the editor with "打印" and makes the template "甲" from the
// built-in default.
inline PrintEditorWindow* openPrintEditor(GuiHarness& h) {
    h.startAndLogIn();
    h.selectService("9");
    PrintEditorWindow* editor = h.window().printEditor();
    EXPECT_NE(editor, nullptr);
    if (!editor) return nullptr;
    EXPECT_FALSE(editor->isVisible());
    QTest::mouseClick(h.button("超级按钮11"), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    if (editor->controls().templates->findText(QStringLiteral("甲")) < 0) {
        MessageBoxes::setNextInput(QStringLiteral("甲"));
        editor->createTemplatePressed();
    }
    return editor;
}

// Runs a batch of five identifiers, then checks three finished rows and one more row that is
// not finished ("打印选中" skips it). Returns the three finished rows, in order.
inline std::vector<int> checkThreeFinishedRowsAndOneUnfinished(GuiHarness& h) {
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.importText(QStringLiteral("356796486317319\n356796486317327\n356796486317335\nF2LXK0ABHG7K\n000123456789"));
    h.pressStartStop();
    EXPECT_TRUE(h.waitUntilIdle());
    std::vector<int> finished;
    std::lock_guard guard(h.window().state().results.lock());
    ResultTable& table = h.window().state().results.table();
    int unfinished = 0;
    for (int row = 1; row < table.rowCount(); ++row) {
        table.setChecked(row, false);
        if (table.cellText(row, col::kStatus) == status::kDone && finished.size() < 3) {
            finished.push_back(row);
            table.setChecked(row, true);
        } else if (unfinished == 0) {
            unfinished = row;
            table.setCellText(row, col::kStatus, "拒绝");
            table.setChecked(row, true);
        }
    }
    EXPECT_EQ(finished.size(), 3u);
    EXPECT_GT(unfinished, 0);
    return finished;
}

// The QR code dragged inside the 50 x 30 label, and 备注1 shown (its value alone) at (108, 98),
// holding `note` and cleared after each printed label.
inline void placeQrAndNote(PrintEditorWindow& editor, const QString& note) {
    LabelDesignSurface* surface = editor.controls().surface;
    const PrintEditorControls& c = editor.controls();
    const LabelRect qr = editor.layout().qrRect;
    drag(surface, QPoint(qr.left + 5, qr.top + 5), QPoint(qr.left + 5 - 320, qr.top + 5));
    EXPECT_EQ(editor.layout().qrRect.left, qr.left - 320);
    const int note1 = itemNumber(editor, "备注1");
    c.configGrid->item(note1 - 1, 0)->setCheckState(Qt::Checked);
    const LabelItem& noteItem = item(editor, "备注1");
    drag(surface, QPoint(noteItem.left + 2, noteItem.top + 2), QPoint(108 + 2, 98 + 2));
    EXPECT_EQ(noteItem.left, 108);
    if (c.showTitle->isChecked()) c.showTitle->click();
    EXPECT_FALSE(noteItem.showTitle);
    c.notes[0]->setText(note);
    c.clearNotes[0]->setChecked(true);
}

// A row's cell under the column titled `title`.
inline std::string cellUnder(GuiHarness& h, int row, const std::string& title) {
    const std::vector<std::string> titles = h.header();
    return h.cell(row, static_cast<int>(std::find(titles.begin(), titles.end(), title) - titles.begin()));
}

// What the default template's codes carry for a row: Code 128 the serial number; the QR code
// 序列号, IMEI (the identifier when it has 15 characters), 型号, 颜色, 容量, each with CR LF.
inline std::string expectedBarcode(GuiHarness& h, int row) { return cellUnder(h, row, "序列号"); }
inline std::string expectedQr(GuiHarness& h, int row) {
    const std::string id = h.cell(row, col::kIdentifier);
    const std::string imei = id.size() == 15 ? id : "";
    return cellUnder(h, row, "序列号") + "\r\n" + imei + "\r\n" + cellUnder(h, row, "型号") + "\r\n" +
           cellUnder(h, row, "颜色") + "\r\n" + cellUnder(h, row, "容量") + "\r\n";
}

// The "打印选中" entry of the results grid's menu.
inline QAction* printCheckedAction(GuiHarness& h) {
    return h.window().gridMenu().menu()->findChild<QAction*>(QStringLiteral("打印选中"));
}

}  // namespace tarvo::test
