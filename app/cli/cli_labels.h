#pragma once
// tarvo-cli labels: the batch printing of the results grid's "打印选中" without a window, to a
// PDF file that a script sends to a label printer.
#include <iosfwd>

#include "app/cli/cli_options.h"

namespace tarvo::cli {

// Labels were written, but some were left out because of problems (each listed on stderr as
// "第N行：reason"); also when every label had a problem and nothing was written.
inline constexpr int kExitLabelsRefused = 6;

// One page per checked row whose status is "完成" in the service's saved history, filled from
// the row and laid out by the template, drawn by the label painter on the offscreen platform.
// Every label is checked first (labelrender/label_check.h); one with a problem is left out.
// Returns 0 when the file was written, 1 when there was nothing to print or it failed, 2 for a
// refused name, 3 when history rows could not be read, kExitLabelsRefused as above.
int printLabels(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarvo::cli
