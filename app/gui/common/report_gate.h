#pragma once
// Keeps reports from other threads out of handlers that wait for the operator.
//
// A message box or a modal dialog runs an event loop of its own inside the handler that opened
// it. Without care, a report posted meanwhile (a batch that ended, a backup that is due, an
// answer from the service) would run inside that handler, between its question and what it
// does with the answer, and find the window half changed. Such handlers hold a ReportGate for
// as long as they wait; reports handed to deliverReport() while any gate is held are kept and
// run in their order right after the last gate is released, from the window's own event loop.
// Window thread only.
#include <functional>

class QObject;

namespace tarvo {

class ReportGate {
public:
    ReportGate();
    ~ReportGate();
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    // True while some handler holds a gate.
    static bool held();
};

// Runs call now when no gate is held, else once the last gate has been released. Dropped when
// receiver is destroyed before then. Window thread only.
void deliverReport(QObject& receiver, std::function<void()> call);

// Posts call to the receiver's thread (from any thread); there it runs as deliverReport says.
void postReport(QObject& receiver, std::function<void()> call);

}  // namespace tarvo
