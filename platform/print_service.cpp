/*
 * Asks CUPS for a printer's default resolution and for the outcome of the last request; builds
 * without CUPS answer 0 and an empty string.
 */
#include "platform/print_service.h"

#ifdef TARVO_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace tarvo {

int printerDefaultResolution(const QString& printerName) {
#ifdef TARVO_HAVE_CUPS
    const QByteArray name = printerName.toUtf8();
    // The destination is a copy owned here, as is the info below; both are freed before returning,
    // whether or not a resolution was found.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) return 0;
    int dpi = 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* value = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            ipp_res_t units = IPP_RES_PER_INCH;
            int y = 0;
            const int x = ippGetResolution(value, 0, &y, &units);
            // The result is in dots per inch: 80 dots per centimetre give 203.2 + 0.5, cut to 203.
            dpi = units == IPP_RES_PER_CM ? static_cast<int>(x * 2.54 + 0.5) : x;
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return dpi > 0 ? dpi : 0;
#else
    (void)printerName;
    return 0;
#endif
}

QString lastPrintServiceError() {
#ifdef TARVO_HAVE_CUPS
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return {};
    const char* message = cupsLastErrorString();
    return message && *message ? QString::fromUtf8(message) : QString::fromUtf8(ippErrorString(cupsLastError()));
#else
    return {};
#endif
}

}  // namespace tarvo
