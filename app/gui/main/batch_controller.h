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
// Nothing here waits inside a handler. 开始 (and "重新查询") lock the window from the press on
// (Phase::Preparing: the service list, 清空, 导入, 导出, "重新查询" and 开始 refuse, the
// window shows it is busy) and ask for the balance off the window thread; the answer continues
// the start only for the same service and history the press was made for. Stop ends the pool off
// the window thread too and finishes from the window's event loop. Reports of the batch threads
// are held while a handler waits for the operator (ReportGate).
//
// Money: 开始 fetches the balance; when it cannot pay the expected charge the operator chooses
// between the first rows it pays for and nothing at all, before anything is sent. Identifiers
// that would be paid more than once are named in the same question (asked for them alone when the
// balance pays). "重新查询" asks first, naming the rows it clears and the charge; the rows are
// cleared only after Yes, once the results archive holds their reference numbers and results.
// The end message tells the orders placed, price × orders and the balance before and after,
// both figures when they differ.
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
class ResultArchive;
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
// "重新查询" found nothing that the archive could keep: nothing is cleared.
inline constexpr std::string_view kRequeryArchiveFailed =
    "结果存档无法写入，为免丢失旧的单号和结果，没有清空任何行，也没有开始查询。请检查存档文件后再试。";
// The service or its history changed between 开始 and the balance's answer (not possible from
// the window, which is locked meanwhile; said should it ever happen).
inline constexpr std::string_view kServiceChangedBeforeStart = "开始查询前服务已切换，什么都没有提交。请重新按“开始”。";
inline constexpr int kBatchPauseMs = 3000;
// The status bar's 未完成 / 已完成 counters follow a running batch this often.
inline constexpr int kCounterRefreshMs = 100;

class BatchController : public QObject, private BatchObserver {
    Q_OBJECT

public:
    enum class Phase {
        Idle,       // "开始", enabled
        Preparing,  // 开始 or "重新查询" pressed: the balance is on its way or being asked about;
                    // everything that could change the table or the service is locked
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
    // "重新查询": asks (rows to clear, expected charge), clears the checked rows only on Yes and
    // starts the batch over them.
    void requeryPressed();
    // The window closes: a batch on its way to start is dropped (nothing was sent); a running
    // batch stops like Stop (sent requests finish, the history is saved) and whenEnded runs once
    // its threads have ended, from the window's event loop. Returns false when nothing runs
    // (whenEnded is not called then).
    bool stopForClose(std::function<void()> whenEnded);
    // The batch's threads are still at work (jobs may still be writing).
    bool threadsRunning() const { return session_.isRunning(); }

    Phase phase() const { return phase_; }
    bool batchRunning() const { return phase_ != Phase::Idle; }
    // Where "重新查询" keeps what it clears (the program folder's results archive).
    void setArchive(ResultArchive* archive) { archive_ = archive; }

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

    // What a press of 开始 or "重新查询" started; the balance's answer goes on with it.
    struct StartRequest {
        int id = 0;                 // numbers the presses: an answer for another one is dropped
        bool requery = false;
        std::string serviceId;      // the service and history the press was made for
        const void* history = nullptr;
        BatchSettings settings;
    };

    // Checks made before the window is locked; false: nothing happens (told when needed).
    bool startAllowed();
    void prepareStart(bool requery);
    void balanceArrived(int requestId, const BalanceResult& balance);
    // Asks what the charge question needs; false: start nothing.
    bool chargeAccepted(StartRequest& request, const std::optional<Money>& balance);
    bool clearForRequery();
    void launch(const StartRequest& request);
    void endPreparing();
    // The first line followed by what the batch spent.
    std::string endMessage(std::string text) const;
    void stopBatch();
    void stopEnded(bool stopped);
    void batchCompleted();
    void poolFailedNow(const std::string& message);
    void showEndMessage(bool saved);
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
    ResultArchive* archive_ = nullptr;
    std::optional<StartRequest> preparing_;  // the start waiting for its balance
    int startRequests_ = 0;
    std::function<void()> endWhileStopping_;  // the batch's own end report, come while Stop was ending it
    std::function<void()> afterStop_;  // the window's close, once a stop has ended
    BatchSpend spend_;
    BackgroundCalls calls_;     // balance requests
    BackgroundCalls stopCall_;  // Stop's wait for the pool (waited for when the window goes)

    std::atomic<bool> countersPending_{false};  // a status bar update is already on its way
};

}  // namespace tarvo
