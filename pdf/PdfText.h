#pragma once

#include <QString>

#include <ctime>

class BufferedFile;

// Writes the text into the file, one byte per 16-bit unit: its low 8 bits.
// Nothing is added or escaped. A failed write raises FileException.
void WritePdfText(BufferedFile* pFile, QString strText);

// The instant in local calendar time, either as the date part of a PDF date
// string with the standard zone offset (YYYYMMDDhhmmss+HH'mm') or, with
// bFolderStamp, as the run-folder stamp DD.MM.YYYY.hh.mm.ss.
QString FormatPdfDate(std::time_t tTime, bool bFolderStamp);

// Pads a decimal offset text of 1 to 9 characters with leading zeros to 10
// characters; an empty text or one of 10 or more characters stays as it is.
void PadXrefOffset(QString* pStrOffset);

// The standard (non-daylight) offset of the local zone as a bias in minutes:
// UTC = local time + bias. 0 when the system has no zone information.
int StandardZoneBiasMinutes();
