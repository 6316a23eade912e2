#pragma once
// Keeps "预计扣费 X（N条）" in the status bar true: the rows the next batch would submit times
// the selected service's price, recounted shortly after the table changes (an import, 清空, a
// batch's progress), never more than a few times a second.
#include <QObject>
#include <QTimer>

#include "app/gui/main/app_state.h"

namespace tarvo {

class MainStatusBar;

class ChargeDisplay : public QObject {
    Q_OBJECT

public:
    ChargeDisplay(SharedTable& results, const ServiceChoice& choice, MainStatusBar& status, QObject* parent);

    // Recounts now (also after a service was selected).
    void updateNow();

private:
    SharedTable& results_;
    const ServiceChoice& choice_;
    MainStatusBar& status_;
    QTimer soon_;
};

}  // namespace tarvo
