#include "zip/zip_result.h"

ZipResult lastUnzipResult = ZIP_OK;

namespace {

struct ZipResultText {
    ZipResult result;
    const char* name;
    const char* meaning;
};

constexpr ZipResultText kResultTexts[] = {
#define VELMORA_ZIP_RESULT_TEXT(name, value, meaning) {name, #name, meaning},
    VELMORA_ZIP_RESULTS(VELMORA_ZIP_RESULT_TEXT)
#undef VELMORA_ZIP_RESULT_TEXT
};

const ZipResultText* Find(ZipResult result) {
    for (const ZipResultText& text : kResultTexts) {
        if (text.result == result) return &text;
    }
    return nullptr;
}

}  // namespace

const char* ZipResultName(ZipResult result) {
    const ZipResultText* text = Find(result);
    return text ? text->name : "?";
}

const char* ZipResultMeaning(ZipResult result) {
    const ZipResultText* text = Find(result);
    return text ? text->meaning : "?";
}
