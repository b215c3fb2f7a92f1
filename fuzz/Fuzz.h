// Shared by the fuzz targets: reading the fuzzer's bytes as choices and
// texts, and stopping on a broken invariant (the fuzzer then keeps the input).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                                 \
    do {                                                                                                      \
        if (!(condition)) {                                                                                   \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__);         \
            std::abort();                                                                                     \
        }                                                                                                     \
    } while (0)

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next byte, 0 once none is left.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int number(int below) { return below > 0 ? byte() % below : 0; }
    bool flag() { return byte() & 1; }
    // UTF-8 text up to the next newline (not included) or the end.
    QString line()
    {
        size_t end = at_;
        while (end < size_ && data_[end] != '\n')
            ++end;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data_ + at_), qsizetype(end - at_));
        at_ = end < size_ ? end + 1 : end;
        return text;
    }
    QString rest()
    {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data_ + at_), qsizetype(size_ - at_));
        at_ = size_;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline bool inside(int location, int length, qsizetype size)
{
    return location >= 0 && length >= 0 && location <= size && length <= size - location;
}
