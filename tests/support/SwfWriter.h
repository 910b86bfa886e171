// A tiny writer of uncompressed Flash movies for the tests: a stage-sized rectangle whose colour
// changes every frame, cycling through a list of colours, or one small rectangle on the stage.
// Just the tags a player needs: the background, one solid shape per colour, and a place/replace
// and show per frame.
#pragma once

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <vector>

namespace swf {

class BitWriter {
public:
    void put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc_ = std::uint8_t((acc_ << 1) | ((value >> i) & 1u));
            if (++count_ == 8)
                flushByte();
        }
    }
    void putSigned(std::int32_t value, int bits) { put(std::uint32_t(value) & ((1u << bits) - 1u), bits); }
    QByteArray finish()
    {
        if (count_ > 0) {
            acc_ = std::uint8_t(acc_ << (8 - count_));
            flushByte();
        }
        return bytes_;
    }

private:
    void flushByte()
    {
        bytes_.append(char(acc_));
        acc_ = 0;
        count_ = 0;
    }
    QByteArray bytes_;
    std::uint8_t acc_ = 0;
    int count_ = 0;
};

inline int signedBits(std::int32_t v)
{
    int bits = 1;
    while (v >= (1 << (bits - 1)) || v < -(1 << (bits - 1)))
        ++bits;
    return bits;
}

inline QByteArray rect(std::int32_t width, std::int32_t height)
{
    const int bits = std::max(signedBits(width), signedBits(height));
    BitWriter w;
    w.put(std::uint32_t(bits), 5);
    w.putSigned(0, bits);
    w.putSigned(width, bits);
    w.putSigned(0, bits);
    w.putSigned(height, bits);
    return w.finish();
}

inline void le16(QByteArray& out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void le32(QByteArray& out, std::uint32_t v)
{
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

inline QByteArray tag(int code, const QByteArray& data)
{
    QByteArray out;
    if (data.size() < 63) {
        le16(out, std::uint32_t(code << 6) | std::uint32_t(data.size()));
    } else {
        le16(out, std::uint32_t(code << 6) | 63u);
        le32(out, std::uint32_t(data.size()));
    }
    return out + data;
}

// A DefineShape of one rectangle (0, 0)-(tw, th) in twips filled with rgb.
inline QByteArray shape(int id, std::int32_t tw, std::int32_t th, std::uint32_t rgb)
{
    QByteArray d;
    le16(d, std::uint32_t(id));
    d += rect(tw, th);
    d.append(char(1));                                  // one solid fill style
    d.append(char(0));
    d.append(char((rgb >> 16) & 0xFF));
    d.append(char((rgb >> 8) & 0xFF));
    d.append(char(rgb & 0xFF));
    d.append(char(0));                                  // no line styles
    BitWriter w;
    w.put(1, 4);                                        // fill index bits
    w.put(0, 4);                                        // line index bits
    w.put(0b000101, 6);                                 // style change: fill style 1, move to
    w.put(1, 5);
    w.putSigned(0, 1);
    w.putSigned(0, 1);
    w.put(1, 1);
    const int bits = std::max(signedBits(tw), signedBits(th));
    auto line = [&](std::int32_t dx, std::int32_t dy) {
        w.put(0b11, 2);                                 // edge, straight
        w.put(std::uint32_t(bits - 2), 4);
        w.put(0, 1);                                    // vertical or horizontal only
        w.put(dy != 0 ? 1 : 0, 1);
        w.putSigned(dy != 0 ? dy : dx, bits);
    };
    line(tw, 0);
    line(0, th);
    line(-tw, 0);
    line(0, -th);
    w.put(0, 6);                                        // end of shape
    return tag(2, d + w.finish());
}

// The file around a movie's tags: the signature, the length, the stage of width x height pixels,
// the frame rate and the frame count.
inline QByteArray movieOf(int width, int height, int fps, int frames, const QByteArray& body)
{
    QByteArray header = rect(width * 20, height * 20);
    le16(header, std::uint32_t(fps) << 8);
    le16(header, std::uint32_t(frames));
    QByteArray movie("FWS\x08", 4);
    le32(movie, std::uint32_t(8 + header.size() + body.size()));
    return movie + header + body;
}

// The movie: width x height pixels at fps, frames frames, colour i % colours.size() on frame i.
inline QByteArray colourCycleMovie(int width, int height, int fps, int frames, const std::vector<std::uint32_t>& colours)
{
    const std::int32_t tw = width * 20;
    const std::int32_t th = height * 20;
    QByteArray body = tag(9, QByteArray(3, '\0'));      // black background
    for (std::size_t i = 0; i < colours.size(); ++i)
        body += shape(int(i) + 1, tw, th, colours[i]);
    for (int f = 0; f < frames; ++f) {
        QByteArray place;
        place.append(char(f == 0 ? 0x02 : 0x03));       // has character (+ replace after the first)
        le16(place, 1);                                 // depth
        le16(place, std::uint32_t(f % int(colours.size())) + 1);
        body += tag(26, place);
        body += tag(1, QByteArray());
    }
    body += tag(0, QByteArray());
    return movieOf(width, height, fps, frames, body);
}

// A matrix that moves by (x, y) pixels, nothing else.
inline QByteArray translation(int x, int y)
{
    const std::int32_t tx = x * 20;
    const std::int32_t ty = y * 20;
    const int bits = std::max(signedBits(tx), signedBits(ty));
    BitWriter m;
    m.put(0, 1);                                        // no scale
    m.put(0, 1);                                        // no rotation
    m.put(std::uint32_t(bits), 5);
    m.putSigned(tx, bits);
    m.putSigned(ty, bits);
    return m.finish();
}

// The movie: width x height pixels at fps, frames frames of one boxW x boxH rectangle of rgb at
// (x, y) on a stage whose background is background (which a transparent player leaves out).
inline QByteArray boxMovie(int width, int height, int fps, int frames, QRect box, std::uint32_t rgb,
                           std::uint32_t background)
{
    QByteArray body;
    body.append(char((background >> 16) & 0xFF));
    body.append(char((background >> 8) & 0xFF));
    body.append(char(background & 0xFF));
    body = tag(9, body);
    body += shape(1, box.width() * 20, box.height() * 20, rgb);
    QByteArray place;
    place.append(char(0x06));                           // has matrix and character
    le16(place, 1);                                     // depth
    le16(place, 1);
    body += tag(26, place + translation(box.x(), box.y()));
    for (int f = 0; f < frames; ++f)
        body += tag(1, QByteArray());
    body += tag(0, QByteArray());
    return movieOf(width, height, fps, frames, body);
}

// The movie: width x height pixels at fps, frames frames of a rectangle at box whose colour is
// colours[i % colours.size()] on frame i, on a stage that is not drawn.
inline QByteArray boxCycleMovie(int width, int height, int fps, int frames, QRect box,
                                const std::vector<std::uint32_t>& colours)
{
    QByteArray body = tag(9, QByteArray(3, '\0'));
    for (std::size_t i = 0; i < colours.size(); ++i)
        body += shape(int(i) + 1, box.width() * 20, box.height() * 20, colours[i]);
    for (int f = 0; f < frames; ++f) {
        QByteArray place;
        place.append(char(f == 0 ? 0x06 : 0x07));       // matrix and character (+ replace after the first)
        le16(place, 1);                                 // depth
        le16(place, std::uint32_t(f % int(colours.size())) + 1);
        body += tag(26, place + translation(box.x(), box.y()));
        body += tag(1, QByteArray());
    }
    body += tag(0, QByteArray());
    return movieOf(width, height, fps, frames, body);
}

} // namespace swf
