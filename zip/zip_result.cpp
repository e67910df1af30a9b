/*
 * Holds the process-wide last result and names codes through a switch generated from the
 * VELMORA_ZIP_RESULTS list.
 */
#include "zip/zip_result.h"

ZipResult lastUnzipResult = ZIP_OK;

const char* ZipResultName(ZipResult result) {
    switch (result) {
#define VELMORA_ZIP_RESULT_NAME(name, value, meaning) \
    case name:                                        \
        return #name;
        VELMORA_ZIP_RESULTS(VELMORA_ZIP_RESULT_NAME)
#undef VELMORA_ZIP_RESULT_NAME
    }
    return "?";
}
