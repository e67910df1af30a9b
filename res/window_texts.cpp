#include "res/window_texts.h"

namespace res {
namespace {

constexpr const char* kTexts[] = {VELMORA_WINDOW_TEXTS(VELMORA_TEXT_OF_ROW)};

}  // namespace

const char* WindowText(Text id) { return TextById(kTexts, id, ""); }

}  // namespace res
