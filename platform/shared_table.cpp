#include "platform/shared_table.h"

#include <QMetaObject>

#include "platform/result_table_model.h"

namespace tarvo {

SharedTable::SharedTable() : model_(std::make_unique<ResultTableModel>(table_, lock_)) {}

// The model goes first (it is the last member): a refresh still queued for it is dropped with it.
SharedTable::~SharedTable() = default;

void SharedTable::refreshSoon() {
    if (refreshPending_.exchange(true)) return;  // one refresh carries every edit until it runs
    QMetaObject::invokeMethod(
        model_.get(),
        [this] {
            refreshPending_.store(false);
            model_->refreshNow();
        },
        Qt::QueuedConnection);
}

void SharedTable::refreshNow() { model_->refreshNow(); }

}  // namespace tarvo
