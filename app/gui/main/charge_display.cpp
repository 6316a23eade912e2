/*
 * Recounts the expected charge and passes its total and row count to the status bar. Signals from
 * the table's model start a one-shot timer whose timeout runs the recount, while the constructor
 * and outside callers run it directly.
 */
#include "app/gui/main/charge_display.h"

#include "app/gui/main/status_bar.h"
#include "engine/batch_session.h"
#include "platform/result_table_model.h"

namespace tarvo {

namespace {
constexpr int kRecountDelayMs = 300;
}

ChargeDisplay::ChargeDisplay(SharedTable& results, const ServiceChoice& choice, MainStatusBar& status, QObject* parent)
    : QObject(parent), results_(results), choice_(choice), status_(status) {
    soon_.setSingleShot(true);
    soon_.setInterval(kRecountDelayMs);
    connect(&soon_, &QTimer::timeout, this, &ChargeDisplay::updateNow);
    QAbstractItemModel* model = &results_.model();
    auto later = [this] {
        // A running timer is not restarted, so a steady stream of changes cannot keep putting the
        // recount off: it comes 300 ms after the first one.
        if (!soon_.isActive()) soon_.start();
    };
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    updateNow();
}

void ChargeDisplay::updateNow() {
    soon_.stop();
    const ExpectedCharge charge = results_.read([this](const ResultTable& table) {
        return BatchSession::expectedCharge(table, servicePrice(choice_.selected));
    });
    status_.showExpectedCharge(charge.total.text(), charge.rows);
}

}  // namespace tarvo
