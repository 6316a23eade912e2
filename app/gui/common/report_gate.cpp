#include "app/gui/common/report_gate.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <utility>

#include "platform/window_thread.h"

namespace tarvo {

namespace {

struct HeldReport {
    QPointer<QObject> receiver;
    std::function<void()> call;
};

int gates = 0;
std::deque<HeldReport>& heldReports() {
    static std::deque<HeldReport> reports;
    return reports;
}

// Runs the held reports in their order; one that opens a gate of its own keeps the rest waiting.
void releaseHeld() {
    std::deque<HeldReport>& reports = heldReports();
    while (gates == 0 && !reports.empty()) {
        HeldReport report = std::move(reports.front());
        reports.pop_front();
        if (report.receiver) report.call();
    }
}

}  // namespace

ReportGate::ReportGate() { ++gates; }

ReportGate::~ReportGate() {
    if (--gates == 0 && !heldReports().empty()) {
        // From the event loop, not from inside the handler that is returning now.
        QTimer::singleShot(0, [] { releaseHeld(); });
    }
}

bool ReportGate::held() { return gates > 0; }

void deliverReport(QObject& receiver, std::function<void()> call) {
    if (gates == 0 && heldReports().empty()) {
        call();
        return;
    }
    heldReports().push_back({QPointer<QObject>(&receiver), std::move(call)});
    if (gates == 0) QTimer::singleShot(0, [] { releaseHeld(); });
}

void postReport(QObject& receiver, std::function<void()> call) {
    QObject* target = &receiver;
    postToThreadOf(receiver, [target, call = std::move(call)]() mutable { deliverReport(*target, std::move(call)); });
}

}  // namespace tarvo
