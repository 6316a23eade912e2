#pragma once
// What Qt's printing does not pass on from the system's print service (CUPS):
// - the resolution a printer prints at by default. Qt's CUPS printing hands the system a PDF
//   drawn on a 1200 dpi grid whatever the printer is; a 203 or 300 dpi label printer then
//   rasterises that PDF again, and bars drawn on 1200-dpi dots come out a dot wider or narrower
//   here and there. Drawing on the printer's own dots keeps every bar whole.
// - whether the print service took the job. Qt submits it when the painter ends and keeps no
//   result; the service's own answer is still there to be read right after.
// Windows printers report their real resolution and errors to Qt, so there both answers are
// empty and Qt's own values stand.
#include <QString>

namespace tarvo {

// Dots per inch of the printer's default resolution as its print service reports it (CUPS:
// printer-resolution-default, from the driver); 0 when unknown.
int printerDefaultResolution(const QString& printerName);

// The print service's message when the last request of this thread to it failed (for example
// the job just submitted by Qt: "The printer or class is not accepting jobs."); empty when it
// succeeded or there is no such service.
QString lastPrintServiceError();

}  // namespace tarvo
