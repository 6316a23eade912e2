#pragma once
// The service list grid 高级表格2 beside the results: before the login it shows its design
// titles "图标", "服务ID", "服务名称", "价格", "时效"; the load fills one row per service (sorted
// by id), drops the title row and puts each service's icon into column 0. Columns 1 (id) and
// 4 (time text) are hidden.
#include <QString>
#include <QTableWidget>

#include <vector>

#include "api/service_list.h"

namespace tarvo {

namespace service_grid {
inline constexpr int kIcon = 0;
inline constexpr int kId = 1;
inline constexpr int kName = 2;
inline constexpr int kPrice = 3;
inline constexpr int kTime = 4;
}  // namespace service_grid

// Columns, titles and widths of the design; no rows.
void setupServiceGrid(QTableWidget& grid);

// One row per entry in the given order, texts as they are, icons from the time texts; the title
// row is removed and no row is current afterwards. Emits no selection change.
void fillServiceGrid(QTableWidget& grid, const std::vector<ServiceGridRow>& rows);

// Text of the hidden id column of a row; "" outside the grid.
QString serviceIdAt(const QTableWidget& grid, int row);

}  // namespace tarvo
