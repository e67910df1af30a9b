/*
 * Reads the text of a release manifest into a ReleaseManifest, and writes bytes as hex. Lines cuts
 * the text into lines, Fields uses up one line from left to right, and a line's first word picks
 * the reader for the rest. Everything gathers in a local manifest, which moves to the caller only
 * once the end line, the required lines and the patches' item numbers have passed. After a failure
 * the caller's manifest is therefore unchanged and why holds the reason. Only the form is checked:
 * no hash is compared here.
 */
#include "sign/release_manifest.h"

#include <sodium.h>

#include <charconv>
#include <utility>

namespace {

constexpr char kHeader[] = "velmora release manifest ";

// The manifest's lines, one at a time, each without its LF.
class Lines {
public:
    // Keeps a reference, so the text must outlive this object.
    explicit Lines(const std::string& text) : text_(text) {}
    bool Next(std::string& line) {
        if (at_ >= text_.size()) return false;
        const size_t end = text_.find('\n', at_);
        if (end == std::string::npos) return false;  // every line ends, the last one too
        line = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }
    // Stays false after a last line without LF, because Next then leaves at_ at that line's start.
    bool AtEnd() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    size_t at_ = 0;
};

// The fields of a line, split at single spaces; the last one may be the rest.
class Fields {
public:
    explicit Fields(std::string line) : line_(std::move(line)) {}
    bool Word(std::string& word) {
        if (at_ > line_.size()) return false;
        const size_t end = line_.find(' ', at_);
        word = line_.substr(at_, end == std::string::npos ? std::string::npos : end - at_);
        // One past the size means used up, while at_ equal to the size means an empty field is
        // still due. So "end " with its trailing space is not AtEnd, and two spaces in a row give
        // an empty word, which fails.
        at_ = end == std::string::npos ? line_.size() + 1 : end + 1;
        return !word.empty();
    }
    bool Rest(std::string& rest) {
        if (at_ > line_.size()) return false;
        rest = line_.substr(at_);
        at_ = line_.size() + 1;
        return !rest.empty();
    }
    template <typename Number>
    bool Decimal(Number& value, int base = 10) {
        std::string word;
        if (!Word(word)) return false;
        const auto parsed = std::from_chars(word.data(), word.data() + word.size(), value, base);
        // The whole word must be the number: "12x" stops early and a value too large for Number
        // sets ec, so both fail.
        return parsed.ec == std::errc() && parsed.ptr == word.data() + word.size();
    }
    template <size_t Size>
    bool Hex(std::array<uint8_t, Size>& bytes) {
        std::string word;
        size_t length = 0;
        const char* end = nullptr;
        // Given an end pointer, sodium_hex2bin may stop at a non-hex character and still return 0,
        // hence the checks of length and end. A 32-byte hash needs exactly 64 digits, in either
        // case.
        return Word(word) && word.size() == 2 * Size &&
               sodium_hex2bin(bytes.data(), Size, word.data(), word.size(), nullptr, &length, &end) == 0 &&
               length == Size && end == word.data() + word.size();
    }
    bool AtEnd() const { return at_ > line_.size(); }

private:
    const std::string line_;
    size_t at_ = 0;
};

// A name or path of the manifest: one line of printable bytes.
bool Printable(const std::string& text) {
    for (const char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return !text.empty();
}

// Reads in the order of the line; the path comes last through Rest because it may contain spaces.
// FetchByDelta checks its folders with PlainItemPath.
bool ParseItem(Fields& fields, ManifestItem& item) {
    return fields.Decimal(item.size) && fields.Decimal(item.mode, 8) && fields.Decimal(item.attributes, 16) &&
           fields.Decimal(item.time) && fields.Hex(item.hash) && fields.Decimal(item.offset) &&
           fields.Decimal(item.compressedSize) && fields.Decimal(item.method) && fields.Rest(item.path) &&
           Printable(item.path);
}

// A patch file's name becomes part of a URL beside the package's: one
// segment that no server reads as anything but a name.
bool PlainName(const std::string& name) {
    // The leading dot rules out "." and "..". FileUrl takes an empty name for the package itself.
    if (name.empty() || name[0] == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool ParsePatch(Fields& fields, ManifestPatch& patch) {
    return fields.Word(patch.file) && PlainName(patch.file) && fields.Decimal(patch.offset) &&
           fields.Decimal(patch.length) && patch.length > 0 && patch.offset <= UINT64_MAX - patch.length &&
           fields.Hex(patch.hash) && fields.Hex(patch.oldHash) && fields.Decimal(patch.item) && fields.AtEnd();
}

// Every patch makes a file item of the manifest.
bool PatchesMakeFiles(const ReleaseManifest& manifest) {
    for (const ManifestPatch& patch : manifest.patches) {
        // Runs after all lines are read, so a patch may precede its item. With 3 items, number 2
        // is the last allowed.
        if (patch.item >= manifest.items.size() || manifest.items[patch.item].IsFolder()) return false;
    }
    return true;
}

bool Fail(std::string& why, const std::string& text) {
    why = text;
    return false;
}

}  // namespace

bool ParseReleaseManifest(const std::string& text, ReleaseManifest& manifest, std::string& why) {
    if (text.size() > kManifestLimit) return Fail(why, "larger than " + std::to_string(kManifestLimit) + " bytes");
    ReleaseManifest read;
    Lines lines(text);
    std::string line;
    // sizeof counts the closing NUL, hence the - 1. A shorter line compares unequal, so the substr
    // below stays in range.
    if (!lines.Next(line) || line.compare(0, sizeof kHeader - 1, kHeader) != 0) {
        return Fail(why, "not a release manifest");
    }
    Fields header(line.substr(sizeof kHeader - 1));
    if (!header.Decimal(read.format) || read.format == 0) return Fail(why, "no format version");
    bool program = false, version = false, release = false, issued = false, package = false, end = false;
    while (!end && lines.Next(line)) {
        if (line.size() > kManifestLineLimit) return Fail(why, "a line longer than " + std::to_string(kManifestLineLimit));
        Fields fields(line);
        std::string name;
        // The result is ignored on purpose: an empty line gives an empty name, which matches no
        // branch and is passed over like an unknown one.
        fields.Word(name);
        bool good = true;
        if (name == "program") {
            good = program = fields.Rest(read.program) && Printable(read.program);
        } else if (name == "version") {
            good = version = fields.Rest(read.version) && Printable(read.version);
        } else if (name == "release") {
            good = release = fields.Decimal(read.release) && fields.AtEnd();
        } else if (name == "issued") {
            good = issued = fields.Decimal(read.issued) && fields.AtEnd();
        } else if (name == "expires") {
            // Optional, so its flag goes into the manifest and is not among the required ones
            // below.
            good = read.expires = fields.Decimal(read.expiry) && fields.AtEnd();
        } else if (name == "package") {
            good = package = fields.Word(read.packageName) && fields.Decimal(read.packageLength) &&
                             fields.Hex(read.packageHash) && fields.AtEnd();
        } else if (name == "item") {
            ManifestItem item;
            good = ParseItem(fields, item);
            // Tested before the push, so item 65535 still fits and the next one fails.
            if (good && read.items.size() == kMostManifestItems) return Fail(why, "more items than a zip holds");
            if (good) read.items.push_back(std::move(item));
        } else if (name == "patch") {
            ManifestPatch patch;
            good = ParsePatch(fields, patch);
            if (good && read.patches.size() == kMostManifestPatches) return Fail(why, "more patches than it may hold");
            if (good) read.patches.push_back(std::move(patch));
        } else if (name == "end") {
            good = end = fields.AtEnd();
        }
        if (!good) return Fail(why, "a malformed " + name + " line");
    }
    if (!end || !lines.AtEnd()) return Fail(why, "cut short, or more after its end");
    if (!program || !version || !release || !issued || !package) {
        return Fail(why, "a program, version, release, issued or package line missing");
    }
    if (!PatchesMakeFiles(read)) return Fail(why, "holding a patch for no file item");
    manifest = std::move(read);
    return true;
}

std::string HexText(const uint8_t* bytes, size_t size) {
    // sodium_bin2hex also writes a closing NUL, so 2 bytes need room for 5 characters; pop_back
    // then drops it.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(&hex[0], hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}
