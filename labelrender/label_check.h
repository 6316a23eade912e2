#pragma once
// The check every label passes before it is printed, in the window, to PDF and in tarvo-cli
// alike: each code on the label has content, can be encoded by its symbology, fits its box at
// kMinDotsPerModule dots a module at the target resolution and lies on the label; every shown
// text with a value lies on the label. A label with a problem is never printed, and never with
// some stand-in content: the caller lists the problems and prints the others.
#include <string>
#include <vector>

#include "labels/label_print_job.h"

namespace tarvo {

// The problems of one planned label at dpi, each a sentence for the operator ("条形码内容为空");
// empty when the label may be printed.
std::vector<std::string> labelProblems(const LabelPrintPlan& plan, int dpi);

}  // namespace tarvo
