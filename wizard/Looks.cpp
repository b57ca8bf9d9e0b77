#include "wizard/ConverterSheet.h"

bool CConverterSheet::ApplyLook(int /*nLook*/) {
    return true;
}
