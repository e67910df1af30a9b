#pragma once
// Writes zip archives field by field (local headers, central directory, end
// record), so that a test sets what real tools would not: host byte, external
// attributes, flags, method, CRC-32, local extra fields, bad signatures.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TestZipItem {
    TestZipItem(std::string itemName, std::string itemContent)
        : name(std::move(itemName)), content(std::move(itemContent)) {}

    std::string name;
    std::string content;                // the uncompressed bytes: CRC-32 and size come from them
    std::optional<std::string> packed;  // the bytes stored as data; content when unset (method 0)
    uint16_t method = 0;
    uint16_t flags = 0;
    uint8_t host = 0;                 // high byte of "version made by"
    uint32_t externalAttributes = 0;
    uint32_t dosDateTime = 0x58A6388A;  // 2024-05-06 07:04:20
    std::string localExtra;             // extra field of the local header only
    std::optional<uint32_t> crc;        // overrides the CRC-32 in both headers
    std::optional<uint32_t> size;       // overrides the uncompressed size in both headers
    uint32_t localSignature = 0x04034b50;
};

inline uint32_t TestCrc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One extra-field block: tag, data length, data.
inline std::string ExtraBlock(uint16_t tag, const std::string& data) {
    std::string block;
    Put16(block, tag);
    Put16(block, static_cast<uint32_t>(data.size()));
    return block + data;
}

// An extended timestamp block ("UT") with the times given, in flag order.
inline std::string TimestampBlock(uint8_t flags, const std::vector<int32_t>& times) {
    std::string data(1, static_cast<char>(flags));
    for (int32_t time : times) Put32(data, static_cast<uint32_t>(time));
    return ExtraBlock(0x5455, data);
}

inline std::string BuildZip(const std::vector<TestZipItem>& items) {
    std::string archive, directory;
    for (const TestZipItem& item : items) {
        const std::string& data = item.packed ? *item.packed : item.content;
        const uint32_t crc = item.crc ? *item.crc : TestCrc32(item.content);
        const uint32_t size = item.size ? *item.size : static_cast<uint32_t>(item.content.size());
        const uint32_t offset = static_cast<uint32_t>(archive.size());

        Put32(archive, item.localSignature);
        Put16(archive, 20);  // version needed
        Put16(archive, item.flags);
        Put16(archive, item.method);
        Put32(archive, item.dosDateTime);  // time, then date
        Put32(archive, crc);
        Put32(archive, static_cast<uint32_t>(data.size()));
        Put32(archive, size);
        Put16(archive, static_cast<uint32_t>(item.name.size()));
        Put16(archive, static_cast<uint32_t>(item.localExtra.size()));
        archive += item.name + item.localExtra + data;

        Put32(directory, 0x02014b50);
        Put16(directory, static_cast<uint32_t>(item.host) << 8 | 20);
        Put16(directory, 20);
        Put16(directory, item.flags);
        Put16(directory, item.method);
        Put32(directory, item.dosDateTime);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(data.size()));
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(item.name.size()));
        Put16(directory, 0);  // extra
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, item.externalAttributes);
        Put32(directory, offset);
        directory += item.name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<uint32_t>(items.size()));
    Put16(archive, static_cast<uint32_t>(items.size()));
    Put32(archive, static_cast<uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment
    return archive;
}

// An archive whose end record claims another item count than it holds
// (both of its count fields).
inline std::string BuildZipClaiming(const std::vector<TestZipItem>& items, uint16_t claimedCount) {
    std::string archive = BuildZip(items);
    const size_t counts = archive.size() - 22 + 8;  // the end record is the last 22 bytes
    std::string claim;
    Put16(claim, claimedCount);
    Put16(claim, claimedCount);
    archive.replace(counts, claim.size(), claim);
    return archive;
}

inline void WriteZip(const std::string& path, const std::vector<TestZipItem>& items) {
    std::ofstream(path, std::ios::binary) << BuildZip(items);
}
