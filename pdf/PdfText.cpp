#include "pdf/PdfText.h"

#include "pdf/BufferedFile.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <time.h>

void WritePdfText(BufferedFile* pFile, QString strText) {
    const qsizetype n = strText.size();
    if (n == 0)
        return;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    const QChar* units = strText.constData();
    for (qsizetype i = 0; i < n; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(units[i].unicode() & 0xFF);
    pFile->Write(bytes.data(), bytes.size());
}

int StandardZoneBiasMinutes() {
    // tzset() and the globals it sets are shared by the whole process; the
    // run folder is named on the interface thread while a worker may date a PDF.
    static std::mutex zoneMutex;
    std::lock_guard<std::mutex> lock(zoneMutex);
    tzset();
    // timezone: seconds west of UTC for standard time, which is the bias in seconds.
    return static_cast<int>(::timezone / 60);
}

QString FormatPdfDate(std::time_t tTime, bool bFolderStamp) {
    const int bias = StandardZoneBiasMinutes();
    struct tm local {};
    if (localtime_r(&tTime, &local) == nullptr)
        gmtime_r(&tTime, &local);

    char buffer[96];
    const int year = local.tm_year + 1900;
    if (bFolderStamp) {
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%d.%02d.%02d.%02d", local.tm_mday,
                      local.tm_mon + 1, year, local.tm_hour, local.tm_min, local.tm_sec);
        return QString::fromLatin1(buffer);
    }

    const char* sign = bias == 0 ? "Z" : (bias > 0 ? "-" : "+");
    const int magnitude = bias < 0 ? -bias : bias;
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d%02d%02d%02d%s%02d'%02d'", year,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 60, magnitude % 60);
    return QString::fromLatin1(buffer);
}

void PadXrefOffset(QString* pStrOffset) {
    const qsizetype n = pStrOffset->size();
    if (n >= 1 && n <= 9)
        pStrOffset->prepend(QString(10 - n, QLatin1Char('0')));
}
