/*
 * Decodes one zstd frame in a single call into a string sized beforehand, so the output size is
 * settled before any decoding. DecompressFrame reads that size from the frame, while ApplyPatch
 * gets it from its caller and also gives the decoder the old data as prefix. Both succeed only if
 * exactly that many bytes come out. After a failure the output string may already be resized and
 * partly filled.
 */
#include "delta/patch_apply.h"

#include <zstd.h>

#include <memory>

namespace {

struct FreeContext {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

bool DecompressFrame(const std::string& frame, size_t limit, std::string& text) {
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // Checked before the resize, so a short frame that claims a huge size allocates nothing.
    if (stated == ZSTD_CONTENTSIZE_ERROR || stated == ZSTD_CONTENTSIZE_UNKNOWN || stated > limit) return false;
    std::unique_ptr<ZSTD_DCtx, FreeContext> context(ZSTD_createDCtx());
    if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax))) {
        return false;
    }
    text.resize(static_cast<size_t>(stated));
    const size_t result =
        ZSTD_decompressDCtx(context.get(), text.empty() ? nullptr : &text[0], text.size(), frame.data(), frame.size());
    return !ZSTD_isError(result) && result == stated;
}

bool ApplyPatch(const std::string& old, const std::string& patch, uint64_t size, std::string& made) {
    // The frame says how much it makes: anything else is not this item's patch.
    const unsigned long long stated = ZSTD_getFrameContentSize(patch.data(), patch.size());
    // A frame that states no size passes here and is held to size by the last comparison.
    if (stated == ZSTD_CONTENTSIZE_ERROR || (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != size)) return false;
    if (size > SIZE_MAX / 2) return false;
    std::unique_ptr<ZSTD_DCtx, FreeContext> context(ZSTD_createDCtx());
    if (!context) return false;
    // The prefix is referenced, not copied: old must stay unchanged until the decoding below is
    // done.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), old.data(), old.size()))) {
        return false;
    }
    // One pass into the whole output: no window buffer beside it.
    made.resize(static_cast<size_t>(size));
    const size_t result = ZSTD_decompressDCtx(context.get(), made.empty() ? nullptr : &made[0], made.size(),
                                              patch.data(), patch.size());
    return !ZSTD_isError(result) && result == size;
}
