/*
 * Reads and writes 16-bit PCM sound. Reading takes the whole input into memory and walks its RIFF
 * chunks until the data chunk is found; `Load` also accepts headerless samples, `Parse` does not.
 * Writing goes through `Create`, any number of `Append` calls and `Close`: the header starts with
 * sizes of 0, `dataBytes_` counts what was appended, and `Close` goes back to fill the sizes in.
 * Numbers are put together byte by byte, so the machine's own byte order does not matter.
 */
#include "WavFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr size_t kHeaderBytes = 44;

// The top byte is cast before the shift, since a value of 128 or more would otherwise move into
// the sign bit of an int. The bytes 44 AC 00 00 (hex) give 44100.
uint32_t readLe32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t readLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void putLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}
void putLe16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void toSamples(const unsigned char* bytes, size_t n, std::vector<int16_t>* samples) {
    samples->resize(n / 2);
    for (size_t i = 0; i < n / 2; ++i) {
        (*samples)[i] = static_cast<int16_t>(readLe16(bytes + 2 * i));
    }
}

bool isRiffWave(const std::vector<unsigned char>& file) {
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
           std::memcmp(file.data() + 8, "WAVE", 4) == 0;
}

// Walks the chunks behind "RIFF....WAVE"; every size is checked against what the file holds. The format
// chunk must match `expected` when given; `found` receives its rate and channels when given.
int parseWav(const std::vector<unsigned char>& file, const AudioFormat* expected, AudioFormat* found,
             std::vector<int16_t>* samples) {
    bool formatSeen = false;
    size_t at = 12;
    // Eight bytes are a chunk's name and size; fewer than that left over ends the walk.
    while (at + 8 <= file.size()) {
        const unsigned char* chunk = file.data() + at;
        const uint32_t size = readLe32(chunk + 4);
        // The size is compared with what remains instead of being added to the position, so a huge
        // value cannot wrap around. In a file of 60 bytes, a chunk at 36 may hold at most 60 - 36
        // - 8 = 16 bytes.
        if (size > file.size() - at - 8) {
            return -EINVAL;
        }
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Accepts only format code 1 (PCM) with 16 bits a sample, at least one channel and a
            // rate from 1 to 384000, which also fits an int.
            if (size < 16 || readLe16(body) != 1 || readLe16(body + 14) != 16 || readLe16(body + 2) == 0 ||
                readLe32(body + 4) == 0 || readLe32(body + 4) > 384000) {
                return -EINVAL;
            }
            const int channels = readLe16(body + 2);
            const int rate = static_cast<int>(readLe32(body + 4));
            if (expected != nullptr && (channels != expected->channels || rate != expected->sampleRate)) {
                return -EINVAL;
            }
            if (found != nullptr) {
                found->channels = channels;
                found->sampleRate = rate;
            }
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples whose format is not yet known are refused, so the format chunk has to come
            // first.
            if (!formatSeen) {
                return -EINVAL;
            }
            toSamples(body, size, samples);
            return 0;
        }
        // Chunks start at even offsets, so an odd size is followed by one filler byte: a body of 5
        // bytes moves on by 8 + 5 + 1 = 14. Unknown chunks are skipped this way.
        at += 8 + size + (size & 1);
    }
    // Reached when the chunks end without a data chunk.
    return -EINVAL;
}

}  // namespace

// Completes the header of a file still open, but the result is lost; a caller that wants to know
// about a failed write has to call `Close` itself.
WavFile::~WavFile() {
    Close();
}

int WavFile::Load(const std::string& path, const AudioFormat& format, std::vector<int16_t>* samples) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when it fails to open, so a missing code is reported as no
        // such file rather than as 0, which would mean success.
        return errno != 0 ? -errno : -ENOENT;
    }
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) {
        return -EIO;
    }
    if (isRiffWave(file)) {
        return parseWav(file, &format, nullptr, samples);
    }
    toSamples(file.data(), file.size(), samples);
    return 0;
}

int WavFile::Parse(const std::vector<unsigned char>& bytes, AudioFormat* format,
                   std::vector<int16_t>* samples) {
    if (!isRiffWave(bytes)) {
        return -EINVAL;
    }
    return parseWav(bytes, nullptr, format, samples);
}

int WavFile::Create(const std::string& path, const AudioFormat& format) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return -errno;
    }
    dataBytes_ = 0;
    // Zeroed so that the size fields at offsets 4 and 40 hold 0 until `Close` writes them.
    unsigned char header[kHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe32(header + 16, 16);
    putLe16(header + 20, 1);
    putLe16(header + 22, static_cast<uint16_t>(format.channels));
    putLe32(header + 24, static_cast<uint32_t>(format.sampleRate));
    putLe32(header + 28, static_cast<uint32_t>(format.BytesPerSecond()));
    // Bytes of one sample across all channels: 2 for mono, 4 for stereo.
    putLe16(header + 32, static_cast<uint16_t>(2 * format.channels));
    putLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) {
        // Kept before `Close`, whose own file calls may change errno.
        const int error = errno;
        Close();
        return -error;
    }
    return 0;
}

int WavFile::Append(const int16_t* samples, int count) {
    if (file_ == nullptr) {
        return -EBADF;
    }
    unsigned char bytes[2];
    for (int i = 0; i < count; ++i) {
        putLe16(bytes, static_cast<uint16_t>(samples[i]));
        if (std::fwrite(bytes, 1, 2, file_) != 2) {
            return -errno;
        }
    }
    // Counted in bytes, and only after all samples were written; a failed write returns before
    // this.
    dataBytes_ += static_cast<uint32_t>(2 * count);
    return 0;
}

int WavFile::Close() {
    if (file_ == nullptr) {
        return 0;
    }
    unsigned char size[4];
    int result = 0;
    // The RIFF size leaves out the first 8 bytes of the file. After 1000 mono samples the data
    // size is 2000 and this one 36 + 2000 = 2036, in a file of 2044 bytes.
    putLe32(size, static_cast<uint32_t>(kHeaderBytes - 8) + dataBytes_);
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) {
        result = -errno;
    }
    putLe32(size, dataBytes_);
    if (result == 0 && (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)) {
        result = -errno;
    }
    // Closing writes out what is still buffered, so a full disk may show only here. An earlier
    // error is kept as the first cause.
    if (std::fclose(file_) != 0 && result == 0) {
        result = -errno;
    }
    // Cleared even after an error, because fclose has released the handle in any case.
    file_ = nullptr;
    return result;
}
