#pragma once
// Identifiers checked before, in the window: after an import the new rows are looked up in the
// results archive; a row whose identifier already has a finished result (完成, or the service
// refused it) gets an orange ID and the tooltip "已于 <date> 在 <service> 查询过", the operator
// is told how many ("其中 N 个以前查过"), and when some were checked in the selected service
// the window offers to leave out those checked there within a number of days the operator
// chooses (cancel keeps them all). A history loaded for a service is marked the same way.
#include <QObject>

#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/gui/main/app_state.h"

class QWidget;

namespace tarvo {

class ResultArchive;

// 0x00BBGGRR: orange.
inline constexpr Colour kCheckedBeforeColour = 0x0080FF;
inline constexpr int kSkipCheckedDaysSuggested = 30;

class CheckedBeforeMarks : public QObject {
    Q_OBJECT

public:
    CheckedBeforeMarks(SharedTable& results, const ServiceChoice& choice, const ResultArchive& archive,
                       QWidget& window);

    // The last `appended` rows were just imported.
    void imported(int appended);
    // Marks every row (a history was loaded).
    void markAll();
    // Rows marked by the last lookup.
    int markedCount() const { return marked_; }

private:
    // Looks up rows [first, last) and marks them; returns their identifiers.
    std::vector<std::string> markRows(int first, int last);

    SharedTable& results_;
    const ServiceChoice& choice_;
    const ResultArchive& archive_;
    QWidget& window_;
    int marked_ = 0;
    std::unordered_map<std::string, QString> notes_;  // the grid's tooltips, by identifier
};

}  // namespace tarvo
