#pragma once
// The main window's status bar 状态条1 and its four parts: 余额 (balance), 总数量 (records),
// 未完成 and 已完成 (the running batch); beside 余额 the expected charge of the next batch
// ("预计扣费 X（N条）"), and the notice that the API key is not remembered.
// The one writer of these texts.
#include <QString>

#include <array>
#include <string>

class QLabel;
class QMainWindow;
class QStatusBar;

namespace tarvo {

class MainStatusBar {
public:
    // Builds the bar and sets it on the window (which owns the widgets).
    explicit MainStatusBar(QMainWindow& window);

    void showBalance(const std::string& balance);     // part 0: "余额：" + balance
    void showExpectedCharge(const std::string& amount, int rows);  // "预计扣费 X（N条）"
    QString expectedChargeText() const;
    void showRecordCount(int records);                // part 1: "总数量：" + records
    void showProgress(int done, int total);           // parts 2 and 3
    void showNoSecretStoreNotice();                   // stays for the run

    QStatusBar* bar() const { return bar_; }
    QString partText(int part) const;

private:
    QStatusBar* bar_ = nullptr;
    std::array<QLabel*, 4> parts_{};
    QLabel* charge_ = nullptr;
    QLabel* keyNotice_ = nullptr;  // made when first needed
};

}  // namespace tarvo
