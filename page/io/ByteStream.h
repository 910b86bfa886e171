// Little-endian reading and writing of the page formats. The reader never reads past its data:
// every read reports whether the bytes were there, and a length read from the data is checked
// against the bytes that remain before anything is allocated for it.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

class ByteReader {
public:
    explicit ByteReader(const QByteArray& data) : data_(data) {}

    qsizetype Position() const { return pos_; }
    qsizetype Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }

    bool U8(std::uint8_t& v) { return raw(&v, 1); }
    bool U16(std::uint16_t& v) { return le(v); }
    bool U32(std::uint32_t& v) { return le(v); }
    bool I32(std::int32_t& v)
    {
        std::uint32_t u = 0;
        if (!le(u))
            return false;
        v = std::int32_t(u);
        return true;
    }
    bool F64(double& v)
    {
        std::uint64_t u = 0;
        if (!le(u))
            return false;
        std::memcpy(&v, &u, sizeof v);
        return true;
    }
    // Fails, leaving the position, when fewer than n bytes remain (or n is negative).
    bool Bytes(qint64 n, QByteArray& out)
    {
        if (n < 0 || n > Remaining())
            return false;
        out = data_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return true;
    }
    bool Skip(qint64 n)
    {
        if (n < 0 || n > Remaining())
            return false;
        pos_ += qsizetype(n);
        return true;
    }

private:
    bool raw(void* out, qsizetype n)
    {
        if (n > Remaining())
            return false;
        std::memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return true;
    }
    template <typename U> bool le(U& v)
    {
        std::uint8_t b[sizeof(U)];
        if (!raw(b, sizeof(U)))
            return false;
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            r |= U(b[i]) << (8 * i);
        v = r;
        return true;
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
};

class ByteWriter {
public:
    explicit ByteWriter(QByteArray& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.append(char(v)); }
    void U16(std::uint16_t v) { le(v); }
    void U32(std::uint32_t v) { le(v); }
    void I32(std::int32_t v) { le(std::uint32_t(v)); }
    void F64(double v)
    {
        std::uint64_t u = 0;
        std::memcpy(&u, &v, sizeof v);
        le(u);
    }
    void Bytes(const QByteArray& b) { out_.append(b); }

private:
    template <typename U> void le(U v)
    {
        for (size_t i = 0; i < sizeof(U); ++i)
            out_.append(char(std::uint8_t(v >> (8 * i))));
    }

    QByteArray& out_;
};
