// bench-gui [latency|grid|all]
//
// latency: the real main window logs in to an in-process simulator and runs a batch with 64
//   workers while a 1 ms timer on the window thread measures how late each of its ticks comes
//   (p50, p99, max), and lists the slowest events the window thread handled (what held it up).
//   Two tables: 10,000 records all to be queried, and 100,000 rows of which
//   the first 10,000 are to be queried and the rest are already finished (the grid then holds
//   100,000 rows while the workers write).
// grid: a results grid of 100,000 rows x 11 columns in a 1200 x 700 view; the cost of one
//   refresh of the model from the table's change set plus the repaint, for 64, 1,000, 50,000
//   and 100,000 changed rows, a structure change (model reset), and a scroll to the end.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/gui/dialogs/login_window.h"
#include "app/gui/main/batch_controller.h"
#include "app/gui/main/main_window.h"
#include "app/gui/main/service_grid.h"
#include "app/gui/program_settings.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "exchange/fast_import.h"
#include "platform/message_boxes.h"
#include "platform/result_table_model.h"
#include "platform/result_table_view.h"
#include "sim/simulator.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes the nearest rank without interpolation: with 5 values, p = 0.5 gives 0.5 * 4 + 0.5 = 2.5,
// cut to index 2, and p = 1.0 gives 4.5, cut to 4, the maximum. An empty list yields 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Runs the event loop until the condition holds (checked every 5 ms) or the time is up.
bool runUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    // The loop is the context object, so a shot still pending when the loop is destroyed is
    // dropped instead of calling into it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    // Asked once more, so a condition met just as the time ran out still counts. A condition that
    // is always false turns the function into a plain wait during which events are handled.
    return condition();
}

std::string imei(int i) {
    char text[32];
    // Zero-padded to 13 digits after the 35: i = 5 gives 350000001000005, 15 characters and
    // different for each i.
    std::snprintf(text, sizeof text, "35%013d", 1000000 + i);
    return text;
}

// Times every event the window thread dispatches, so that a late tick can be traced to what ran
// meanwhile. An event handled inside another one's local event loop (a save waited for) is
// listed on its own; the outer one's time includes it.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Slow {
        double ms;
        int depth;
        std::string what;
    };

    // While recording, depth_ rises before the dispatch and falls after it, so an outermost event
    // is stored with depth 0 and one dispatched while it runs with 1 or more. The inner one
    // finishes first and is therefore stored first. Events below 10 ms are not kept.
    bool notify(QObject* receiver, QEvent* event) override {
        if (!recording_) return QApplication::notify(receiver, event);
        const int type = event->type();
        ++depth_;
        const Clock::time_point start = Clock::now();
        const bool result = QApplication::notify(receiver, event);
        const double ms = msBetween(start, Clock::now());
        --depth_;
        if (ms >= 10) slow_.push_back({ms, depth_, describe(receiver, type)});
        return result;
    }

    void record(bool on) {
        recording_ = on;
        if (on) slow_.clear();
    }
    // The slowest `count` events, slowest first.
    std::vector<Slow> slowest(std::size_t count) const {
        std::vector<Slow> list = slow_;
        std::sort(list.begin(), list.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
        if (list.size() > count) list.resize(count);
        return list;
    }

private:
    // Builds a text such as "QPushButton ok (in QDialog), event 12", where the number is the
    // QEvent::Type value, here Paint. Object names are added just where they are set.
    static std::string describe(QObject* receiver, int type) {
        std::string text = receiver->metaObject()->className();
        if (!receiver->objectName().isEmpty()) text += " " + receiver->objectName().toStdString();
        if (QObject* parent = receiver->parent()) {
            text += " (in ";
            text += parent->metaObject()->className();
            if (!parent->objectName().isEmpty()) text += " " + parent->objectName().toStdString();
            text += ")";
        }
        return text + ", event " + std::to_string(type);
    }

    bool recording_ = false;
    int depth_ = 0;
    std::vector<Slow> slow_;
};

struct Lateness {
    std::vector<double> samples;
    Clock::time_point last;
    bool started = false;
    double worst = 0;
    Clock::time_point worstAt;
};

// Appends the identifiers as the fast import does (no filters), under the table's lock.
void importIdentifiers(ResultTable& table, TableLock& lock, const std::vector<std::string>& tokens) {
    std::string text;
    for (const auto& token : tokens) text += token + "\r\n";
    std::lock_guard guard(lock);
    importTokens(ImportMode::SerialNumbers, text, false, false, table);
}

void latencyRun(const char* title, int rows, int toQuery) {
    sim::Simulator simulator;
    if (!simulator.start()) {
        std::printf("%s: simulator did not start\n", title);
        return;
    }
    simulator.setCredit("demo", 1e9);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tarvo-bench-gui-" + std::to_string(rows));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Written before the window is built on the same folder, so that its requests go to the
    // simulator.
    IniFile(ProgramFiles(folder).dataIni()).write(kConfigSection, kBaseUrlKey, simulator.baseUrl());

    MessageBoxes::clear();
    MessageBoxes::setScripted(true);
    {
        // Declared inside the block so that it is destroyed before its folder is removed; the
        // simulator, declared earlier, outlives it.
        MainWindow window{ProgramFiles(folder)};
        window.runStartSequence();
        LoginWindow* login = window.loginWindow();
        // Controls are found by object name, and findChild returns null for a name that matches
        // nothing, so these strings must follow the names given in the windows.
        login->findChild<QLineEdit*>(QStringLiteral("编辑框_用户名"))->setText(QStringLiteral("demo"));
        login->findChild<QLineEdit*>(QStringLiteral("编辑框_key"))->setText(QStringLiteral("demo-key-0000"));
        login->login();
        // The grid searched below needs the service list, so nothing goes on until it has loaded;
        // events keep running during the wait, which lasts 20 s at most.
        if (!runUntil([&] { return window.serviceListLoaded(); }, 20000)) {
            std::printf("%s: login failed\n", title);
            return;
        }
        window.batch().setPauseMs(0);
        QTableWidget* grid = window.controls().serviceGrid;
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (serviceIdAt(*grid, row) == QStringLiteral("9")) grid->setCurrentCell(row, service_grid::kName);
        }
        {
            std::vector<std::string> tokens;
            for (int i = 0; i < rows; ++i) tokens.push_back(imei(i));
            importIdentifiers(window.state().results.table(), window.state().results.lock(), tokens);
            // Taken only now because importIdentifiers locks for itself. Row 0 is the header, so
            // identifier i is in row i + 1. With 100,000 rows and 10,000 to query, rows 10,001 to
            // 100,000 are marked finished; with equal numbers none are. toQuery must not exceed
            // rows.
            std::lock_guard guard(window.state().results.lock());
            for (int row = toQuery + 1; row <= rows; ++row) window.state().results.table().setCellText(row, col::kStatus, "完成");
        }
        window.resultModel().refreshNow();
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_线程"))->setText(QStringLiteral("64"));
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_查询间隔"))->setText(QStringLiteral("0"));
        runUntil([] { return false; }, 200);  // let the window settle and paint

        Lateness lateness;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            if (lateness.started) {
                // The gap between two ticks less the 1 ms interval: ticks 13.5 ms apart count as
                // 12.5 ms late, ticks closer than 1 ms as 0. A long block gives one sample, not
                // one per missed tick, so the percentiles are over ticks, not over time.
                const double late = std::max(0.0, msBetween(lateness.last, now) - 1.0);
                lateness.samples.push_back(late);
                if (late > lateness.worst) {
                    lateness.worst = late;
                    lateness.worstAt = now;
                }
            }
            lateness.last = now;
            lateness.started = true;
        });
        bool ended = false;
        // Connected before the click, so that an early end is not missed.
        QObject::connect(&window.batch(), &BatchController::batchEnded, [&] { ended = true; });
        auto* application = static_cast<TimedApplication*>(QCoreApplication::instance());
        // Recording and probe start just before the click, which leaves login, import and the
        // first painting out of the figures.
        application->record(true);
        probe.start();
        const Clock::time_point start = Clock::now();
        window.findChild<QPushButton*>(QStringLiteral("超级按钮9"))->click();
        const bool finished = runUntil([&] { return ended; }, 600000);
        const double seconds = msBetween(start, Clock::now()) / 1000.0;
        probe.stop();
        application->record(false);

        int done = 0;
        {
            // Workers may still be writing after a timeout, so the count takes the lock.
            std::lock_guard guard(window.state().results.lock());
            for (int row = 1; row < window.state().results.table().rowCount(); ++row) {
                // Rows finished beforehand count too, so the larger run can reach 100,000 here,
                // while queried/s uses toQuery alone: 10,000 in 12.5 s is 800.
                done += window.state().results.table().cellText(row, col::kStatus) == "完成" ? 1 : 0;
            }
        }
        std::printf("%-44s %s in %.1f s (%d rows 完成, %.0f queried/s), 1 ms timer lateness: p50 %.2f ms, "
                    "p99 %.2f ms, max %.1f ms (ending %.2f s after Start) over %zu ticks\n",
                    title, finished ? "finished" : "TIMED OUT", seconds, done, toQuery / seconds,
                    percentile(lateness.samples, 0.5), percentile(lateness.samples, 0.99),
                    lateness.worst, msBetween(start, lateness.worstAt) / 1000.0, lateness.samples.size());
        for (const TimedApplication::Slow& slow : application->slowest(6)) {
            std::printf("    %7.1f ms  %s%s\n", slow.ms, slow.depth > 0 ? "(nested) " : "", slow.what.c_str());
        }
    }
    MessageBoxes::clear();
    std::filesystem::remove_all(folder);
}

void gridRun() {
    constexpr int kRows = 100000;
    ResultTable table;
    TableLock lock;
    rebuildForService(table, "型号\r\n颜色\r\n容量\r\n序列号\r\n激活状态\r\n保修状态");
    std::vector<std::string> tokens;
    for (int i = 0; i < kRows; ++i) tokens.push_back(imei(i));
    importIdentifiers(table, lock, tokens);

    ResultTableModel model(table, lock);
    model.setRefreshInterval(1000000);  // refreshed by hand below
    QTableView view;
    view.resize(1200, 700);
    attachResultTableView(view, model);
    view.show();
    runUntil([] { return false; }, 200);

    const auto timed = [&](const char* what, const std::function<void()>& change, int repeats = 5) {
        std::vector<double> costs;
        for (int i = 0; i < repeats; ++i) {
            {
                // The change is made under the lock but outside the timer, and the guard is gone
                // before refreshNow, as the model was given the same lock.
                std::lock_guard guard(lock);
                change();
            }
            QElapsedTimer timer;
            timer.start();
            model.refreshNow();
            // repaint() paints at once, whereas update() would leave the painting to the event
            // loop, after the timer was read.
            view.viewport()->repaint();
            costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("  %-46s median %.2f ms, max %.2f ms\n", what, percentile(costs, 0.5), percentile(costs, 1.0));
    };
    std::mt19937 random(7);
    int round = 0;
    const auto changeRows = [&](int count) {
        // The parity of round alternates status and colour, so a repeat writes values that differ
        // from those of the round before.
        ++round;
        std::uniform_int_distribution<int> pick(1, kRows);
        for (int i = 0; i < count; ++i) {
            // A full count takes each row once in order; a smaller one draws from rows 1 to
            // 100,000 at random, where a row can come up twice. Row 0, the header, is never
            // touched.
            const int row = count >= kRows ? i + 1 : pick(random);
            table.setCellText(row, col::kStatus, round % 2 ? "查询中" : "完成");
            table.setCellText(row, col::kFirstResult, "iPhone 14 Pro " + std::to_string(round));
            table.setTextColour(row, col::kFirstResult + 1, round % 2 ? kGreen : kRed);
        }
    };
    std::printf("grid refresh, %d rows x %d columns, view 1200 x 700:\n", kRows, table.columnCount());
    timed("64 rows changed (one 33 ms tick of 64 workers)", [&] { changeRows(64); });
    timed("1,000 rows changed", [&] { changeRows(1000); });
    timed("50,000 rows changed", [&] { changeRows(50000); });
    timed("100,000 rows changed", [&] { changeRows(kRows); });
    // Each repeat leaves its column in the table, and the rising number keeps the names distinct.
    // The scroll below runs with the three added columns.
    timed("structure change (column added: model reset)", [&] { table.appendColumn("新列" + std::to_string(++round)); }, 3);

    QElapsedTimer scroll;
    scroll.start();
    view.scrollToBottom();
    view.viewport()->repaint();
    std::printf("  %-46s %.2f ms\n", "scroll to the last row and paint", static_cast<double>(scroll.nsecsElapsed()) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the application object exists, because that is when Qt picks its platform plugin.
    // A value already in the environment wins, so the windows can also be shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-no-bus");
    }
    TimedApplication application(argc, argv);
    // Otherwise closing the last window, as at the end of the first latency run, would ask the
    // application to quit while later runs still need their event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string mode = argc > 1 ? argv[1] : "all";
    if (mode == "latency" || mode == "all") {
        latencyRun("batch of 10,000 records, 64 workers:", 10000, 10000);
        latencyRun("100,000 rows, 10,000 to query, 64 workers:", 100000, 10000);
    }
    if (mode == "grid" || mode == "all") gridRun();
    return 0;
}
