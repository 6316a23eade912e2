#pragma once
// What the window's batch tests share: three IMEIs, the count of rows with a status, a batch whose
// records stay "查询中", and the backup clock's ticks given by hand.
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <string>

#include "core/table_layout.h"
#include "gui_harness.h"

namespace tarvo::test {

inline const QString kImeis = QStringLiteral("356796486317319\n356796486317327\n356796486317335");

inline int rowsWithStatus(GuiHarness& h, const std::string& status) {
    int n = 0;
    for (int row = 1; row < h.rowCount(); ++row) n += h.cell(row, col::kStatus) == status ? 1 : 0;
    return n;
}

// The simulator answers every poll with "still running", so a started batch keeps its records
// "查询中" until it is stopped.
inline sim::SimConfig endlessPollsConfig() {
    sim::SimConfig config = quickConfig();
    config.pendingPolls = 1000;
    return config;
}

// Logged in, service 9 selected, a poll interval of 1 s and the three IMEIs imported.
inline void prepareThreeImeis(GuiHarness& h) {
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("1"));
    h.selectService("9");
    h.importText(kImeis);
}

// Gives the stopped backup clock ticks by hand until the runner has counted 30 of them.
inline void tickUntil30(GuiHarness& h, QTimer* timer) {
    while (h.window().batch().runner().tickCount() < 30) QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

}  // namespace tarvo::test
