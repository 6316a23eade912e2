/*
 * Builds the service table in two stages: setup makes an empty five-column table with titles, and
 * a later fill replaces all rows, hides the titles and leaves no row current. The service id
 * travels in a hidden text column, so a row number can be turned back into an id without a
 * parallel list.
 */
#include "app/gui/main/service_grid.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>

#include "app/gui/main/service_icons.h"
#include "platform/qt_text.h"

namespace tarvo {

namespace {

QTableWidgetItem* textItem(const std::string& text) {
    auto* item = new QTableWidgetItem(toQString(text));
    // Setting the flags outright drops Qt::ItemIsEditable, which a new item has by default. The
    // table owns the item once setItem has taken it.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

void setupServiceGrid(QTableWidget& grid) {
    grid.setColumnCount(5);
    grid.setRowCount(0);
    // Titles go in by position, so their order must match the service_grid constants.
    grid.setHorizontalHeaderLabels(QStringList{QStringLiteral("图标"), QStringLiteral("服务ID"),
                                               QStringLiteral("服务名称"), QStringLiteral("价格"),
                                               QStringLiteral("时效")});
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(22);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setIconSize(QSize(kServiceIconSize, kServiceIconSize));
    grid.horizontalHeader()->setMinimumSectionSize(0);  // the icon column is narrower than the style's minimum
    grid.setColumnWidth(service_grid::kIcon, 25);
    grid.setColumnWidth(service_grid::kName, 185);
    grid.setColumnWidth(service_grid::kPrice, 50);
    grid.setColumnHidden(service_grid::kId, true);
    grid.setColumnHidden(service_grid::kTime, true);
}

void fillServiceGrid(QTableWidget& grid, const std::vector<ServiceGridRow>& rows) {
    // The table and its selection model are separate objects with their own signals, so both are
    // blocked; otherwise replacing the rows would look like the user picking a service.
    const QSignalBlocker blocker(grid);
    const QSignalBlocker selectionBlocker(grid.selectionModel());
    grid.clearContents();
    grid.setRowCount(static_cast<int>(rows.size()));
    int row = 0;
    for (const ServiceGridRow& service : rows) {
        auto* icon = new QTableWidgetItem();
        icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        icon->setData(Qt::DecorationRole, serviceIconPixmap(service.icon));
        grid.setItem(row, service_grid::kIcon, icon);
        grid.setItem(row, service_grid::kId, textItem(service.id));
        grid.setItem(row, service_grid::kName, textItem(service.name));
        grid.setItem(row, service_grid::kPrice, textItem(service.price));
        grid.setItem(row, service_grid::kTime, textItem(service.time));
        ++row;
    }
    // The title row goes: only service rows remain.
    grid.horizontalHeader()->hide();
    // Afterwards currentRow() is -1, which selectService takes as nothing picked.
    grid.setCurrentIndex(QModelIndex());
    grid.clearSelection();
}

QString serviceIdAt(const QTableWidget& grid, int row) {
    // item() gives null for a row outside the table, such as -1.
    const QTableWidgetItem* item = grid.item(row, service_grid::kId);
    return item == nullptr ? QString() : item->text();
}

}  // namespace tarvo
