#pragma once
// The window side of a batch: the Start/Stop button 超级按钮9 and the batch settings, the controls
// locked while a batch runs, the backup clock (started and stopped with the batch), the progress
// parts of the status bar and the messages. The batch itself runs in the BatchSession (the same one tarvo-cli uses); its reports
// arrive on worker threads and are carried over to the window thread before they touch a widget.
//
// A history save that fails shows "备份失败" in 标签1 every time, and a message naming the file
// and the reason once per batch.
//
// The pauses after Stop and after the end of a batch keep the button disabled for 3 seconds
// while the window goes on painting and reacting (a timer, not a sleep).
//
// Money: 开始 fetches the balance (the window keeps painting meanwhile); when it cannot pay the
// expected charge the operator chooses between the first rows it pays for and nothing at all,
// before anything is sent. The end message tells the orders placed, price × orders and the
// balance before and after, both figures when they differ.
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/gui/common/background_calls.h"
#include "app/gui/main/app_state.h"
#include "engine/batch_observer.h"
#include "engine/batch_runner.h"
#include "engine/batch_session.h"
#include "engine/batch_spend.h"
#include "engine/query_job.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace tarvo {

class BackupClock;
class ColumnFit;
class MainStatusBar;

// The widgets the batch drives: its button, the settings it reads at Start, the grid whose
// columns it fits at the end, and the controls it locks while it runs.
struct BatchControls {
    QPushButton* startStop = nullptr;     // 超级按钮9
    QLineEdit* threads = nullptr;         // 编辑框_线程
    QLineEdit* pollInterval = nullptr;    // 编辑框_查询间隔
    QLineEdit* pollLimit = nullptr;       // 编辑框_超时次数
    QCheckBox* cursorFollow = nullptr;    // 选择框_光标跟随
    QTableView* resultGrid = nullptr;     // 高级表格1
    std::vector<QWidget*> locked;         // 高级表格2, 清空, 导入, 导出
};

inline constexpr std::string_view kNoRecordsMessage = "请导入要查询的IMEI/序列号\r\nPlease Submit Your IMEI/SN";
inline constexpr std::string_view kNoRecordsTitle = "提示";
inline constexpr std::string_view kBatchDoneMessage = "查询完成";
// Said instead of "查询完成" when the last save failed; the save's failure follows.
inline constexpr std::string_view kBatchDoneNotSavedPrefix = "查询已结束，但结果未能全部保存到历史记录：";
inline constexpr int kBatchPauseMs = 3000;
// The status bar's 未完成 / 已完成 counters follow a running batch this often.
inline constexpr int kCounterRefreshMs = 100;

class BatchController : public QObject, private BatchObserver {
    Q_OBJECT

public:
    enum class Phase {
        Idle,       // "开始", enabled
        Running,    // "停止", enabled
        Stopping,   // Stop pressed: disabled until the pause after the pool's end is over
        Finishing,  // every record handled: "查询完成", the save and the pause
    };

    BatchController(BatchSession& session, SharedTable& results, const Connection& connection,
                    const ServiceChoice& choice, const BatchProgress& progress, BatchControls controls,
                    BackupClock& backup, MainStatusBar& status, QWidget& window);
    ~BatchController() override;

    // 超级按钮9 pressed (also the way other commands start a batch).
    void startStopPressed();

    Phase phase() const { return phase_; }
    bool batchRunning() const { return phase_ != Phase::Idle; }

    // While another program writes the open service's history the table only shows its file:
    // rows imported or changed here would never be saved. Then tells the operator so (and to
    // reopen the service once that program has ended) and returns true; the command does nothing.
    bool refuseTableEdit();

    // Further controls to lock during a batch (for example a menu item that re-queries).
    void addLockedWidget(QWidget* widget);
    void addLockedAction(QAction* action);

    // Length of the pauses after Stop and after the end of a batch.
    void setPauseMs(int ms) { pauseMs_ = ms; }
    // Asked before a batch starts; a batch starts only when it returns true (the main window
    // refuses while its import window is open and drops an import still waiting to open).
    void setStartCheck(std::function<bool()> check) { startCheck_ = std::move(check); }
    // The batch runner (tests reach its pool's thread launcher through it).
    BatchRunner& runner() { return session_.runner(); }
    // What the last batch cost (balance after filled in at its end).
    const BatchSpend& lastSpend() const { return spend_; }

Q_SIGNALS:
    // The balance may have changed (after Stop and after the end of a batch).
    void balanceRefreshWanted();
    // The batch is over and the controls are unlocked again.
    void batchEnded();
    // A balance fetched at 开始 or at the end (for the status bar).
    void balanceFetched(const QString& balance);

private:
    // BatchObserver: called on the thread that caused the event.
    void started() override {}
    void finished(bool stopped) override;
    void stopped() override {}
    void poolFailed(const std::string& message) override;
    void countersChanged(int done, int total) override;
    void cursorFollow(int) override {}  // the grid follows the table's cursor by itself
    void backupDue() override;

    void startBatch();
    // The balance, fetched off the window thread while the window keeps working; nullopt when
    // the service gave none.
    std::optional<Money> fetchBalance();
    // Asks when the balance cannot pay the expected charge; false: start nothing.
    bool chargeAccepted(BatchSettings& settings);
    // The first line followed by what the batch spent.
    std::string endMessage(std::string text) const;
    void stopBatch();
    void batchCompleted();
    void timerTick();
    void setLocked(bool locked);
    void showStartCaption();
    void showStopCaption();
    void showCounters();
    void saveHistory();
    void reportBackupFailure();

    BatchSession& session_;
    SharedTable& results_;
    const Connection& connection_;
    const ServiceChoice& choice_;
    const BatchProgress& progress_;
    BatchControls controls_;
    BackupClock& backup_;
    MainStatusBar& status_;
    QWidget& window_;
    ColumnFit* columnFit_;  // fits the grid's columns after a completed batch
    Phase phase_ = Phase::Idle;
    int pauseMs_ = kBatchPauseMs;
    std::function<bool()> startCheck_;
    bool backupFailureShown_ = false;  // the message of a failed save was shown in this batch
    std::vector<QAction*> lockedActions_;
    BackgroundCalls calls_;
    bool fetchingBalance_ = false;  // 开始 is waiting for the balance: presses are ignored
    BatchSpend spend_;

    std::atomic<bool> countersPending_{false};  // a status bar update is already on its way
};

}  // namespace tarvo
