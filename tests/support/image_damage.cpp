/*
 * Makes damaged variants of an image in three ways: lengths to cut it to, header words replaced by
 * extreme values, and random edits by Mutator. SectionExtent reads the header to find the
 * sections, which aims the cuts at their boundaries and many of the edits at their records. Each
 * damaged image starts as a fresh copy of the intact one, so no variant carries another's edits.
 * The image must hold a whole header, because Word reads without checking its position.
 */
#include "support/image_damage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>

#include "image/records.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace fs = std::filesystem;
namespace {

constexpr std::uint16_t kOpcodes[] = {0,  6,  24, 31, 37, 43, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                                      58, 59, 60, 61, 66, 80, 81, 87, 92, 93, 94, 95, 96, 97, 98};

}  // namespace

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::int32_t Word(const Bytes& bytes, std::size_t at) {
    std::uint32_t word = 0;
    // Goes from the last byte to the first, so that the byte at the lowest address ends up lowest
    // in the word: 06 00 00 00 gives 6.
    for (int i = 3; i >= 0; --i) word = (word << 8) | bytes[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(word);
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word, int size) {
    // Bytes that would fall past the end are dropped, so a write near the end is cut short and the
    // image keeps its length.
    for (int i = 0; i < size && at + static_cast<std::size_t>(i) < bytes.size(); ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
}

Extent SectionExtent(const Bytes& image, int n) {
    // The arithmetic is done in 64 bits, so a huge count times the record size cannot overflow
    // before the clamp. A negative count can still put the end before the beginning, which PickIn
    // allows for.
    const std::int64_t offset = Word(image, 8 * static_cast<std::size_t>(n));
    const std::int64_t count = Word(image, 8 * static_cast<std::size_t>(n) + 4);
    const auto clamp = [&](std::int64_t at) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(image.size())));
    };
    return {clamp(offset), clamp(offset + count * image::sectionRecordSizes[static_cast<std::size_t>(n)])};
}

std::vector<fs::path> DamageSubjects() {
    std::vector<fs::path> subjects;
    if (!SharedImages().empty())
        for (const auto& entry : fs::directory_iterator(SharedImages()))
            if (entry.path().extension() == ".dat") subjects.push_back(entry.path());
    // A directory is listed in no particular order; sorting gives the subjects the same order in
    // every run.
    std::sort(subjects.begin(), subjects.end());
    const fs::path sample = fs::path(MORLO32_SOURCE_DIR) / "examples" / "sample" / "progs.dat";
    if (fs::exists(sample)) subjects.push_back(sample);
    return subjects;
}

std::string SubjectName(const testing::TestParamInfo<fs::path>& info) {
    // The sample is named after its directory, since its stem, "progs", could also be that of a
    // shared image, and test names must differ.
    std::string name = info.param.parent_path().filename().string() == "sample" ? "sample" : info.param.stem().string();
    // A test name may hold only letters, digits and underscores: "map-1" becomes "map_1". The cast
    // is needed because isalnum is undefined for negative values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

std::set<std::size_t> TruncationLengths(const Bytes& image) {
    std::set<std::size_t> lengths = {0, 1, 4, image::kHeaderSize - 1, image::kHeaderSize, image::kHeaderSize + 1};
    for (int n = 1; n <= 6; ++n) {
        const Extent section = SectionExtent(image, n);
        // For a boundary at 0, boundary - 1 wraps round to the largest size_t, which the filter at
        // the end removes along with the other lengths that do not shorten the image.
        for (std::size_t boundary : {section.begin, section.end})
            for (std::size_t length : {boundary - 1, boundary, boundary + 1}) lengths.insert(length);
    }
    // Cuts at even steps: an image of 6400 bytes gives 100, 200 and so on up to 6300.
    for (std::size_t k = 1; k < 64; ++k) lengths.insert(image.size() * k / 64);
    lengths.insert(image.size() - 1);
    std::erase_if(lengths, [&](std::size_t length) { return length >= image.size(); });
    return lengths;
}

std::vector<std::pair<std::string, Bytes>> HeaderFieldsOutOfRange(const Bytes& image) {
    const auto pastTheEnd = static_cast<std::uint32_t>(image.size());
    const std::uint32_t values[] = {0, 0xFFFFFFFFu, std::numeric_limits<std::int32_t>::max(), pastTheEnd,
                                    pastTheEnd + 1};
    std::vector<std::pair<std::string, Bytes>> damaged;
    for (std::size_t field = 0; field < 15; ++field) {
        for (std::uint32_t value : values) {
            Bytes bytes = image;
            PutWord(bytes, 4 * field, value);
            // The label shows the value as signed, so 0xFFFFFFFF reads as -1.
            damaged.emplace_back(
                "header word " + std::to_string(field) + " = " + std::to_string(static_cast<std::int32_t>(value)),
                std::move(bytes));
        }
    }
    return damaged;
}

// The edits pile up on one copy and may overlap. The generator's state runs on from call to call,
// so a given result comes back only with the same number of calls before it. The image is held by
// reference and must outlive the mutator.
Bytes Mutator::Mutated() {
    Bytes damaged = image_;
    for (int edits = Pick(1, 8); edits > 0; --edits) Edit(damaged);
    return damaged;
}

std::size_t Mutator::PickIn(Extent extent) {
    // An empty or reversed extent has nothing to draw from, so the whole image stands in. The
    // image itself must not be empty, or end - 1 would wrap.
    if (extent.end <= extent.begin) extent = {0, image_.size()};
    return std::uniform_int_distribution<std::size_t>(extent.begin, extent.end - 1)(random_);
}

std::size_t Mutator::PickRecord(int n) {
    const Extent section = SectionExtent(image_, n);
    const auto recordSize = static_cast<std::size_t>(image::sectionRecordSizes[static_cast<std::size_t>(n)]);
    const std::size_t at = PickIn(section);
    // Rounds down to the start of a record: in a section at 100 with 8-byte records, a draw of 117
    // becomes 116. A draw before the section can come only from PickIn's fallback and is kept as
    // it is.
    return at < section.begin ? at : at - (at - section.begin) % recordSize;
}

void Mutator::Edit(Bytes& damaged) {
    // The count of section 6, the globals. The count and the count less one lie just outside and
    // just inside the range of slots.
    const auto numGlobals = static_cast<std::uint32_t>(Word(image_, 52));
    const std::uint32_t words[] = {0,          1,          0xFFFFFFFFu, 0x7FFFFFFFu,
                                   0x80000000u, numGlobals, numGlobals - 1, static_cast<std::uint32_t>(image_.size()),
                                   static_cast<std::uint32_t>(Pick(0, 4096))};
    const auto pickOf = [&](const auto& values) { return values[Pick(0, static_cast<int>(std::size(values)) - 1)]; };
    switch (Pick(0, 4)) {
        case 0:
            damaged[PickIn({0, image_.size()})] = static_cast<std::uint8_t>(Pick(0, 255));
            return;
        case 1:
            damaged[PickIn(SectionExtent(image_, Pick(1, 6)))] = static_cast<std::uint8_t>(Pick(0, 255));
            return;
        case 2:  // an opcode
            PutWord(damaged, PickRecord(1), pickOf(kOpcodes), 2);
            return;
        case 3:  // operand a, b or c
            // The operands stand 2, 4 and 6 bytes into the statement. Only the low half of the
            // word is written, so 0x7FFFFFFF becomes 0xFFFF.
            PutWord(damaged, PickRecord(1) + 2 * static_cast<std::size_t>(Pick(1, 3)), pickOf(words), 2);
            return;
        default: {  // a word of a global or field definition or of a function record
            const int n = Pick(2, 4);
            const int wordsPerRecord = static_cast<int>(image::sectionRecordSizes[static_cast<std::size_t>(n)] / 4);
            // The type and the slot of a definition share its first word, so one edit there
            // overwrites both.
            PutWord(damaged, PickRecord(n) + 4 * static_cast<std::size_t>(Pick(0, wordsPerRecord - 1)), pickOf(words));
            return;
        }
    }
}

}  // namespace morlo::test
