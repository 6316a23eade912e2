#pragma once
// The resolution an installed printer prints at by default, so that labels are drawn on its own
// dots. Qt's CUPS printing hands the system a PDF drawn at 1200 dpi whatever the printer is; a
// 203 or 300 dpi label printer then rasterises that PDF again, and bars drawn on 1200-dpi dots
// come out a dot wider or narrower here and there. Windows printers report their real
// resolution to Qt, so there the answer is 0 and Qt's own value stands.
#include <QString>

namespace tarvo {

// Dots per inch of the printer's default resolution as its print service reports it (CUPS:
// printer-resolution-default, from the driver); 0 when unknown.
int printerDefaultResolution(const QString& printerName);

}  // namespace tarvo
